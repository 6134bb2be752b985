// The profile store: keys written in order and under their conditions, the stored password
// form, the anonymous rule and the list of profiles.
#include "engine/session/session_profile.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "engine/listing/host_type_numbers.h"
#include "engine/program.h"
#include "engine/settings/settings.h"
#include "gui/ui/engine_lists.h"
#include "platform/net/ini.h"
#include "platform/qt/dialog.h"
#include "platform/qt/window.h"
#include "session/profile_save_states.h"
#include "support/ftp_test_fixture.h"

namespace ftptest {
namespace {

using SessionProfileTest = FtpTest;

// The names come back in file order, so comparing the whole vector checks the order of the keys
// and also that no other key is there.
std::vector<std::string> Keys(const std::string& ini, const std::string& section) {
  return plat::ini_key_names(ini, section);
}

// The marker default tells a missing key from every value these tests write, the empty string
// included.
std::string Value(const std::string& ini, const std::string& section, const char* key) {
  return plat::ini_read_string(ini, section, key, "<absent>");
}

// Every key the record writes filled in, with a password whose stored form is known.
SessionProfile FullProfile() {
  // FIRETYPE must appear among the saved keys, so this state has to carry a firewall type other
  // than 0 and 99.
  SessionProfile p = ProfileStateA();
  p.password = "abc";
  return p;
}

TEST_F(SessionProfileTest, SaveWritesEveryKeyInOrder) {
  SaveProfile(g_program.store, FullProfile());
  EXPECT_EQ(Keys(ini_path_, "work"),
            (std::vector<std::string>{"HOST", "UID", "PWD", "ACT", "LMASK", "RMASK", "TYPE",
                                      "TIMEOUT", "LOCDIR", "DIR", "FIREWALL", "FIRETYPE", "RETRIES",
                                      "PORT", "INITCMD", "PASVMODE"}));
  EXPECT_EQ(Value(ini_path_, "work", "PWD"), "616365");
  EXPECT_EQ(Value(ini_path_, "work", "FIREWALL"), "1");
  EXPECT_EQ(Value(ini_path_, "work", "TYPE"), "6010");
  EXPECT_EQ(Value(ini_path_, "work", "PORT"), "2121");
}

TEST_F(SessionProfileTest, DefaultsAndEmptyFieldsAreNotWritten) {
  // PASVMODE equal to `_config_` is left to it; FIRETYPE 0 and 99 are never written.
  plat::ini_write_int(ini_path_, "_config_", "PASVMODE", 0);
  for (int firetype : {0, 99}) {
    SessionProfile p;
    p.name = "plain";
    p.host = "h";
    p.firewall_type = static_cast<std::int16_t>(firetype);
    p.password = "secret";  // not stored: the box was not ticked
    SaveProfile(g_program.store, p);
    EXPECT_EQ(Keys(ini_path_, "plain"), (std::vector<std::string>{"HOST", "UID"})) << firetype;
  }
  // Saving again after unticking removes the old PWD (the section is rewritten).
  SessionProfile p = FullProfile();
  SaveProfile(g_program.store, p);
  p.password_stored = 0;
  SaveProfile(g_program.store, p);
  EXPECT_EQ(Value(ini_path_, "work", "PWD"), "<absent>");
}

TEST_F(SessionProfileTest, LoadReadsBackWhatSaveWrote) {
  const SessionProfile saved = FullProfile();
  SaveProfile(g_program.store, saved);
  SessionProfile p;
  p.name = "work";
  EXPECT_EQ(LoadProfile(g_program.store, p, g_program.settings), 1);
  EXPECT_EQ(p.host, saved.host);
  EXPECT_EQ(p.user, saved.user);
  EXPECT_EQ(p.password, "abc");
  EXPECT_EQ(p.password_stored, 1);
  EXPECT_EQ(p.account, saved.account);
  EXPECT_EQ(p.local_mask, saved.local_mask);
  EXPECT_EQ(p.remote_mask, saved.remote_mask);
  EXPECT_EQ(p.host_type, saved.host_type);
  EXPECT_EQ(p.timeout, saved.timeout);
  EXPECT_EQ(p.local_dir, saved.local_dir);
  EXPECT_EQ(p.remote_dir, saved.remote_dir);
  EXPECT_EQ(p.use_firewall, 1);
  EXPECT_EQ(p.retries, 3);
  EXPECT_EQ(p.port, 2121);
  EXPECT_EQ(p.init_cmd, saved.init_cmd);
  EXPECT_EQ(p.passive, 1);
  EXPECT_EQ(p.firewall_type, 0);  // saved, never loaded
}

TEST_F(SessionProfileTest, MissingKeysTakeTheirDefaults) {
  plat::ini_write_string(ini_path_, "bare", "UID", "joe");
  plat::ini_write_string(ini_path_, "emptyhost", "HOST", "");
  plat::ini_write_string(ini_path_, "emptyhost", "UID", "x");
  for (const char* name : {"bare", "emptyhost", "no-such-section"}) {
    SessionProfile p;
    p.name = name;
    LoadProfile(g_program.store, p, g_program.settings);
    EXPECT_EQ(p.host, name);
    EXPECT_EQ(p.timeout, 65);
    EXPECT_EQ(p.port, 21);
    EXPECT_EQ(p.host_type, host::kAuto);
    EXPECT_EQ(p.retries, 0);
    EXPECT_EQ(p.password_stored, 0);
  }
}

// Passive data connections unless a stored 0 (in the profile or in `_config_`) says active;
// a new profile saved without a `_config_` value keeps its passive mode.
TEST_F(SessionProfileTest, PassiveModeIsTheDefault) {
  struct Row {
    const char* config;   // `_config_` PASVMODE, nullptr = absent
    const char* profile;  // the profile's PASVMODE, nullptr = absent
    int passive;
  } rows[] = {
      {nullptr, nullptr, 1}, {nullptr, "0", 0}, {nullptr, "1", 1},
      {"0", nullptr, 0},     {"0", "1", 1},     {"1", "0", 0},
  };
  for (const Row& r : rows) {
    plat::ini_remove_section(ini_path_, "_config_");
    plat::ini_remove_section(ini_path_, "site");
    plat::ini_write_string(ini_path_, "site", "HOST", "h");
    if (r.config) plat::ini_write_string(ini_path_, "_config_", "PASVMODE", r.config);
    if (r.profile) plat::ini_write_string(ini_path_, "site", "PASVMODE", r.profile);
    SessionProfile p;
    p.name = "site";
    LoadProfile(g_program.store, p, g_program.settings);
    EXPECT_EQ(p.passive, r.passive) << (r.config ? r.config : "-") << (r.profile ? r.profile : "-");
    EXPECT_EQ(g_program.settings.pasvmode, r.passive);
  }
  plat::ini_remove_section(ini_path_, "_config_");
  SessionProfile fresh;
  fresh.name = "new one";
  LoadProfile(g_program.store, fresh, g_program.settings);
  EXPECT_EQ(fresh.passive, 1);
  SaveProfile(g_program.store, fresh);
  SessionProfile back;
  back.name = "new one";
  LoadProfile(g_program.store, back, g_program.settings);
  EXPECT_EQ(back.passive, 1);
}

// MLSD listings are on unless the section says MLSD=0; only the 0 is written.
TEST_F(SessionProfileTest, MachineListingsAreOnUnlessTheProfileSaysNo) {
  struct Row {
    const char* stored;  // nullptr = absent
    int use_mlsd;
  } rows[] = {{nullptr, 1}, {"0", 0}, {"1", 1}, {"7", 1}};
  for (const Row& r : rows) {
    plat::ini_remove_section(ini_path_, "site");
    plat::ini_write_string(ini_path_, "site", "HOST", "h");
    if (r.stored) plat::ini_write_string(ini_path_, "site", "MLSD", r.stored);
    SessionProfile p;
    p.name = "site";
    LoadProfile(g_program.store, p, g_program.settings);
    EXPECT_EQ(p.use_mlsd, r.use_mlsd) << (r.stored ? r.stored : "-");
  }
  SessionProfile off;
  off.name = "site";
  LoadProfile(g_program.store, off, g_program.settings);
  off.use_mlsd = 0;
  ASSERT_TRUE(SaveProfile(g_program.store, off));
  EXPECT_EQ(Value(ini_path_, "site", "MLSD"), "0");
  off.use_mlsd = 1;
  ASSERT_TRUE(SaveProfile(g_program.store, off));
  EXPECT_EQ(Value(ini_path_, "site", "MLSD"), "<absent>");
}

TEST_F(SessionProfileTest, ProfileSectionOverridesTwoLevelSettings) {
  plat::ini_write_int(ini_path_, "_config_", "BELL", 1);
  plat::ini_write_int(ini_path_, "_config_", "SORTLBX", 1);
  plat::ini_write_int(ini_path_, "p", "BELL", 0);
  plat::ini_write_int(ini_path_, "p", "MODE", 'A');
  SessionProfile p;
  p.name = "p";
  LoadProfile(g_program.store, p, g_program.settings);
  EXPECT_EQ(g_program.settings.bell, 0);
  EXPECT_EQ(g_program.settings.sortlbx, 1);
  EXPECT_EQ(g_program.settings.mode, 'A');
}

TEST_F(SessionProfileTest, StoredPasswordForm) {
  EXPECT_EQ(EncodePassword("joe", "abc"), "616365");
  EXPECT_EQ(DecodePassword("joe", "616365"), "abc");
  // Only the exact name "anonymous" keeps the password as it is.
  EXPECT_EQ(EncodePassword("anonymous", "me@x.org"), "me@x.org");
  EXPECT_EQ(DecodePassword("anonymous", "me@x.org"), "me@x.org");
  EXPECT_EQ(EncodePassword("Anonymous", "abc"), "616365");
  // Every byte value and position survives the round trip (the offset wraps at 256).
  std::string all;
  for (int i = 1; i < 40; ++i) all += static_cast<char>(250 + i);
  EXPECT_EQ(DecodePassword("joe", EncodePassword("joe", all)), all);

  // 45 characters: 90 digits on file, 39 characters back (the key is read into 79 bytes).
  const std::string long_pw(45, 'k');
  SessionProfile p;
  p.name = "long";
  p.host = "h";
  p.user = "joe";
  p.password = long_pw;
  p.password_stored = 1;
  SaveProfile(g_program.store, p);
  EXPECT_EQ(Value(ini_path_, "long", "PWD").size(), 90u);
  SessionProfile back;
  back.name = "long";
  LoadProfile(g_program.store, back, g_program.settings);
  EXPECT_EQ(back.password, long_pw.substr(0, 39));
}

TEST_F(SessionProfileTest, AnonymousWithoutPasswordUsesTheMailAddress) {
  struct Case {
    const char* name;
    std::string mail;                                 // MAILADDR before
    std::vector<std::optional<std::string>> answers;  // prompt answers; nullopt = cancel
    std::string password;                             // after load
  } cases[] = {
      {"address known: no prompt", "me@x.org", {}, "me@x.org"},
      {"asked again after an empty answer", "", {"", "you@y.org"}, "you@y.org"},
      {"prompt cancelled", "", {std::nullopt}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_program.settings.mail_addr = c.mail;
    plat::ini_remove_section(ini_path_, "_config_");
    plat::ini_write_string(ini_path_, "anon", "UID", "AnonyMous");  // case ignored here
    plat::script_clear_seen();
    for (const auto& a : c.answers) AnswerPrompt("DLG_INPUT", a);
    SessionProfile p;
    p.name = "anon";
    LoadProfile(g_program.store, p, g_program.settings);
    EXPECT_EQ(p.password, c.password);
    EXPECT_EQ(plat::script_pending(), 0u);
    EXPECT_EQ(plat::script_seen().size(), c.answers.size());
    std::string stored = plat::ini_read_string(ini_path_, "_config_", "MAILADDR", "");
    EXPECT_EQ(stored, c.password);
  }
}

TEST_F(SessionProfileTest, ListShowsEverySectionButConfigAndDeleteRemovesOne) {
  {
    std::ofstream f(ini_path_);
    f << "[_CONFIG_]\nVERBOSE=1\n[alpha]\nHOST=a\n[FIREWALL]\nHOST=fw\n[beta] trailing\nHOST=b\n";
  }
  plat::WindowSpec desc;
  plat::Hwnd parent = plat::create_window(desc);
  plat::ControlSpec cs;
  cs.kind = plat::ControlKind::ListBox;
  cs.id = 100;
  plat::Hwnd list = plat::create_control(parent, cs);
  plat::list_add(list, "stale");
  ListProfiles(list);
  std::vector<std::string> names;
  for (int i = 0; i < plat::list_count(list); ++i) names.push_back(plat::list_text(list, i));
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "FIREWALL", "beta"}));

  DeleteProfile(g_program.store, "alpha");
  ListProfiles(list);
  EXPECT_EQ(plat::list_count(list), 2);
  EXPECT_EQ(Value(ini_path_, "alpha", "HOST"), "<absent>");
  plat::destroy_window(parent);
}

TEST_F(SessionProfileTest, SaveKeepsTheSessionOptionKeysAndWritesTheCommentWithIt) {
  plat::ini_write_int(ini_path_, "work", "RECU", 1);
  plat::ini_write_int(ini_path_, "work", "HASH", 0);
  plat::ini_write_string(ini_path_, "work", "COMMENT", "old note");
  plat::ini_write_string(ini_path_, "work", "PWD", "FFFF");  // the record's: rewritten
  SessionProfile p = FullProfile();
  p.password_stored = 0;
  ASSERT_TRUE(SaveProfile(g_program.store, p));
  EXPECT_EQ(Value(ini_path_, "work", "RECU"), "1");
  EXPECT_EQ(Value(ini_path_, "work", "HASH"), "0");
  EXPECT_EQ(Value(ini_path_, "work", "COMMENT"), "old note");  // no comment given: kept
  EXPECT_EQ(Value(ini_path_, "work", "PWD"), "<absent>");
  ASSERT_TRUE(SaveProfile(g_program.store, p, std::string("new note")));
  EXPECT_EQ(Value(ini_path_, "work", "COMMENT"), "new note");
  ASSERT_TRUE(SaveProfile(g_program.store, p, std::string()));
  EXPECT_EQ(Value(ini_path_, "work", "COMMENT"), "<absent>");
  EXPECT_EQ(Value(ini_path_, "work", "RECU"), "1");
  // The session options read back from the profile after the saves.
  g_program.settings.recu = 0;
  SessionProfile loaded;
  loaded.name = "work";
  LoadProfile(g_program.store, loaded, g_program.settings);
  EXPECT_EQ(g_program.settings.recu, 1);
}

TEST_F(SessionProfileTest, TimeoutOutsideItsRangeReadsAsTheDefault) {
  struct Row {
    const char* text;
    int timeout;
  } rows[] = {{"30", 30},    {"1", 1},      {"32767", 32767}, {"0", 65},    {"-5", 65},
              {"65531", 65}, {"32768", 65}, {"70000", 65},    {"junk", 65}, {" 90", 90}};
  for (const Row& r : rows) {
    plat::ini_write_string(ini_path_, "t", "TIMEOUT", std::string_view(r.text));
    SessionProfile p;
    p.name = "t";
    LoadProfile(g_program.store, p, g_program.settings);
    EXPECT_EQ(p.timeout, r.timeout) << r.text;
    EXPECT_EQ(EffectiveTimeoutSeconds(p.timeout), r.timeout) << r.text;
  }
  EXPECT_EQ(EffectiveTimeoutSeconds(0), 65);
  EXPECT_EQ(EffectiveTimeoutSeconds(-1), 65);
}

// RETRIES is read as the advanced dialog takes it: unsigned, at most 20. A stored 65535 (or -1,
// which reads back as 65535) is 20 attempts more, not a count that runs down through 65,536.
TEST_F(SessionProfileTest, RetriesAreClampedToTwentyAsTheDialogDoes) {
  struct Row {
    const char* text;  // nullptr: no key
    int retries;
  } rows[] = {{nullptr, 0}, {"0", 0},      {"3", 3},   {"20", 20},    {"21", 20},
              {"35", 20},   {"65535", 20}, {"-1", 20}, {"70000", 20}, {"junk", 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text ? r.text : "(none)");
    plat::ini_write_string(ini_path_, "t", "HOST", std::string_view("h"));
    plat::ini_write_string(ini_path_, "t", "RETRIES",
                           r.text ? std::optional<std::string_view>(r.text) : std::nullopt);
    SessionProfile p;
    p.name = "t";
    LoadProfile(g_program.store, p, g_program.settings);
    EXPECT_EQ(p.retries, r.retries);
  }
}

// A section that exists is a saved profile, whether or not it has a "HOST" (without one its
// host is its name): without a "TLS" key it is from before TLS and stays plain. Only a profile
// with no section at all is new and gets the new profile's encryption.
TEST_F(SessionProfileTest, ASavedSectionWithoutHostIsAnExistingPlainProfile) {
  struct Row {
    const char* what;
    const char* section;  // nullptr: the file has none for the name
    const char* name;     // the name loaded
    int tls;
    const char* host;
  } rows[] = {
      {"with HOST", "[old]\nHOST=ftp.example.org\nUID=joe\n", "old", kTlsPlain, "ftp.example.org"},
      {"without HOST", "[ftp.example.org]\nUID=joe\nPWD=616365\n", "ftp.example.org", kTlsPlain,
       "ftp.example.org"},
      {"without HOST, other case", "[Ftp.Example.Org]\nUID=joe\n", "ftp.example.org", kTlsPlain,
       "ftp.example.org"},
      {"empty HOST", "[site]\nHOST=\nUID=joe\n", "site", kTlsPlain, "site"},
      {"no keys at all", "[bare]\n", "bare", kTlsPlain, "bare"},
      {"without HOST, says TLS", "[sec.example.org]\nUID=joe\nTLS=3\n", "sec.example.org",
       kTlsImplicit, "sec.example.org"},
      {"no section", nullptr, "new.example.org", kTlsExplicitRequired, "new.example.org"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::ofstream(ini_path_) << "[_config_]\nVERBOSE=0\n" << (r.section ? r.section : "");
    SessionProfile p;
    p.name = r.name;
    p.tls_mode = kTlsImplicit;  // whatever was there before
    LoadProfile(g_program.store, p, g_program.settings);
    EXPECT_EQ(p.tls_mode, r.tls);
    EXPECT_EQ(p.host, r.host);
    EXPECT_EQ(SavedProfileName(g_program.store, r.name).has_value(), r.section != nullptr);
  }
}

// A profile that has no section yet keeps its encryption when the session options or the
// directory names are written into a section for it: that section does not make it read as a
// profile from before TLS.
TEST_F(SessionProfileTest, KeysWrittenForANewProfileKeepItsEncryption) {
  for (int mode : {kTlsExplicitRequired, kTlsExplicitIfOffered, kTlsImplicit, kTlsPlain}) {
    SCOPED_TRACE(mode);
    std::ofstream(ini_path_) << "[_config_]\nVERBOSE=0\n";
    SessionProfile p;
    p.name = "fresh";
    p.tls_mode = static_cast<std::int16_t>(mode);
    KeepNewProfileEncryption(g_program.store, p);
    SaveProfileDirectories(g_program.store, p.name, "/pub", "/tmp");
    SessionProfile back;
    back.name = "fresh";
    LoadProfile(g_program.store, back, g_program.settings);
    EXPECT_EQ(back.tls_mode, mode);
    // A saved profile's section is left as it is.
    p.tls_mode = kTlsExplicitRequired;
    KeepNewProfileEncryption(g_program.store, p);
    EXPECT_EQ(Value(ini_path_, "fresh", "TLS"),
              mode == kTlsPlain ? "<absent>" : std::to_string(mode));
  }
}

TEST_F(SessionProfileTest, NamesAreTrimmedAndReservedOrBrokenNamesHaveAReason) {
  struct Row {
    const char* name;
    const char* trimmed;
    const char* reason;  // a fragment of the reason; "" = accepted
  } rows[] = {
      {"work", "work", ""},
      {"  work\t", "work", ""},
      {"my site", "my site", ""},
      {"a]b", "a]b", "\"]\""},
      {"a\nb", "a\nb", "line break"},
      {"a\r", "a\r", "line break"},
      {"   ", "", "only blanks"},
      {"_config_", "_config_", "own settings"},
      {" _CONFIG_ ", "_CONFIG_", "own settings"},
      {"firewall", "firewall", "own settings"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(TrimProfileName(r.name), r.trimmed) << r.name;
    const std::string reason = ProfileNameProblem(r.name);
    if (*r.reason == 0) {
      EXPECT_EQ(reason, "") << r.name;
    } else {
      EXPECT_NE(reason.find(r.reason), std::string::npos) << r.name << ": " << reason;
    }
  }
  // A section written under a padded name is found under the trimmed one, and listed so.
  std::ofstream(ini_path_) << "[ padded ]\nHOST=h\n";
  SessionProfile p;
  p.name = "padded";
  LoadProfile(g_program.store, p, g_program.settings);
  EXPECT_EQ(p.host, "h");
  p.user = "u";
  ASSERT_TRUE(SaveProfile(g_program.store, p));
  EXPECT_EQ(plat::ini_section_names(ini_path_), std::vector<std::string>{"padded"});
}

TEST_F(SessionProfileTest, APasswordStoreCanTakeThePasswordOutOfTheFile) {
  std::string kept;
  SetProfilePasswordStore(
      {[&kept](const SessionProfile& p) -> std::optional<std::string> {
         kept = p.password;
         return std::nullopt;  // nothing in the file
       },
       [&kept](const SessionProfile&, const std::string& pwd) -> std::optional<std::string> {
         EXPECT_EQ(pwd, "");
         return kept.empty() ? std::nullopt : std::optional<std::string>(kept);
       },
       {}});
  ASSERT_TRUE(SaveProfile(g_program.store, FullProfile()));
  EXPECT_EQ(Value(ini_path_, "work", "PWD"), "<absent>");
  EXPECT_EQ(kept, "abc");
  SessionProfile p;
  p.name = "work";
  LoadProfile(g_program.store, p, g_program.settings);
  EXPECT_EQ(p.password, "abc");
  EXPECT_EQ(p.password_stored, 1);
  SetProfilePasswordStore({});
  ASSERT_TRUE(SaveProfile(g_program.store, FullProfile()));
  EXPECT_EQ(Value(ini_path_, "work", "PWD"), "616365");
}

}  // namespace
}  // namespace ftptest
