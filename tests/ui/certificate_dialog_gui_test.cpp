// The certificate dialog and the profile's encryption setting: what the dialog shows for a
// certificate that did not verify or that changed, the three answers (Enter and Escape never
// trust), and the advanced dialog's encryption list with its port rule, stored in the profile.
#include <gtest/gtest.h>

#include "gui/app/gui_host.h"
#include "gui/dialogs/certificate_dialog.h"
#include "gui/dialogs/session_dialog.h"
#include "gui/resources/certificate_dialog_template.h"
#include "gui/resources/session_dialog_templates.h"
#include "platform/qt/dialog.h"
#include "platform/qt/window.h"
#include "support/ini_fixture.h"

namespace {

CertificateQuestion Question(bool changed) {
  CertificateQuestion q;
  q.host = "127.0.0.1";
  q.port = 2121;
  q.certificate.subject = "CN=localhost, O=Tests & Co";
  q.certificate.issuer = "CN=localhost, O=Tests & Co";
  q.certificate.not_before = "2026-01-01 00:00:00 UTC";
  q.certificate.not_after = "2027-01-01 00:00:00 UTC";
  q.certificate.sha256 = std::string(95, 'A');
  for (std::size_t i = 2; i < 95; i += 3) q.certificate.sha256[i] = ':';
  q.certificate.verify_error = 18;
  q.certificate.reason = "self-signed certificate";
  if (changed) q.trusted_sha256 = std::string(q.certificate.sha256).replace(0, 2, "BB");
  return q;
}

class CertificateDialog : public IniFixture {};

TEST_F(CertificateDialog, ShowsTheCertificateAndTakesTheThreeAnswers) {
  struct Case {
    bool changed;
    int press;
    TrustAnswer answer;
  };
  const Case cases[] = {
      {false, cert_ids::kTrustOnce, TrustAnswer::kOnce},
      {false, cert_ids::kTrustAlways, TrustAnswer::kAlways},
      {true, cert_ids::kCancel, TrustAnswer::kCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press);
    const CertificateQuestion q = Question(c.changed);
    plat::ScriptedAnswer a;
    a.expect = "DLG_CERTIFICATE";
    a.before_press = [&](plat::Hwnd dlg) {
      using namespace cert_ids;
      EXPECT_EQ(plat::get_item_text(dlg, kHost), "127.0.0.1:2121");
      EXPECT_EQ(plat::get_item_text(dlg, kSubject), "CN=localhost, O=Tests & Co");
      EXPECT_EQ(plat::get_item_text(dlg, kReason), "self-signed certificate");
      EXPECT_EQ(plat::get_item_text(dlg, kValidity),
                "2026-01-01 00:00:00 UTC - 2027-01-01 00:00:00 UTC");
      // The fingerprint on two lines of 16 bytes, nothing lost.
      std::string shown = plat::get_item_text(dlg, kFingerprint);
      EXPECT_EQ(shown.find('\n'), 47u);
      EXPECT_EQ(shown.erase(47, 1).replace(47, 0, ":"), q.certificate.sha256);
      EXPECT_EQ(plat::is_visible(plat::item(dlg, kTrustedBefore)), c.changed);
      EXPECT_NE(plat::get_item_text(dlg, kHeading).find(c.changed ? "警告" : "無法驗證"),
                std::string::npos);
    };
    a.press = c.press;
    plat::script_push(a);
    EXPECT_EQ(RunCertificateDialog(plat::kNoWindow, q), c.answer);
  }
  // Escape (no answer scripted, no screen): cancelled.
  EXPECT_EQ(RunCertificateDialog(plat::kNoWindow, Question(false)), TrustAnswer::kCancel);
}

TEST_F(CertificateDialog, TemplateControlsStayInsideAndApartAndEnterCancels) {
  const plat::DialogTemplate& t = CertificateDialogTemplate();
  int defaults = 0;
  for (const auto& item : t.items)
    if (item.kind == plat::ControlKind::DefButton) {
      ++defaults;
      EXPECT_EQ(item.id, cert_ids::kCancel);  // Enter never trusts a certificate
    }
  EXPECT_EQ(defaults, 1);
  for (std::size_t i = 0; i < t.items.size(); ++i) {
    const auto& a = t.items[i];
    EXPECT_LE(a.x + a.w, t.w) << a.id;
    EXPECT_LE(a.y + a.h, t.h) << a.id;
    for (std::size_t j = i + 1; j < t.items.size(); ++j) {
      const auto& b = t.items[j];
      EXPECT_FALSE(a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h)
          << a.id << " / " << b.id;
    }
  }
}

// The advanced dialog's encryption list: the profile's mode is shown, the choice is taken, and
// choosing implicit TLS moves the standard port to 990 (and back).
TEST_F(CertificateDialog, AdvancedDialogSetsTheEncryption) {
  SessionProfile w;
  w.tls_mode = kTlsExplicitRequired;
  w.port = 21;
  plat::ScriptedAnswer a;
  a.expect = "DLG_ADV_CONNECT";
  a.before_press = [](plat::Hwnd dlg) {
    const plat::Hwnd modes = plat::item(dlg, adv_ids::kEncryption);
    ASSERT_EQ(plat::list_count(modes), 4);
    EXPECT_EQ(plat::list_value(modes, plat::list_cur_sel(modes)), kTlsExplicitRequired);
    plat::list_set_cur_sel(modes, 3);
    plat::send_command(dlg, adv_ids::kEncryption, plat::kComboSelChange);
    EXPECT_EQ(plat::get_item_text(dlg, adv_ids::kPort), "990");
  };
  plat::script_push(a);
  ASSERT_EQ(RunAdvancedConnectDialog(plat::kNoWindow, w), 1);
  EXPECT_EQ(w.tls_mode, kTlsImplicit);
  EXPECT_EQ(w.port, 990);

  // Stored as "TLS" in the profile's section; a section without it (an older file) is plain,
  // a profile that does not exist yet requires TLS.
  w.name = "secure";
  w.host = "ftp.example.org";
  ASSERT_TRUE(SaveProfile(g_program.store, w));
  EXPECT_NE(IniText().find("TLS=3"), std::string::npos);
  PutIni("[old]\nHOST=ftp.example.org\nUID=someone\n");
  SessionProfile old;
  old.name = "old";
  LoadProfile(g_program.store, old, g_program.settings);
  EXPECT_EQ(old.tls_mode, kTlsPlain);
  SessionProfile fresh;
  fresh.name = "new one";
  LoadProfile(g_program.store, fresh, g_program.settings);
  EXPECT_EQ(fresh.tls_mode, kTlsExplicitRequired);
  EXPECT_EQ(DefaultTlsModeFor("Anonymous"), kTlsExplicitIfOffered);
}

// The GUI's host answers the engine's certificate question with this dialog.
TEST_F(CertificateDialog, TheGuiHostAsksWithTheDialog) {
  plat::ScriptedAnswer a;
  a.expect = "DLG_CERTIFICATE";
  a.press = cert_ids::kTrustAlways;
  plat::script_push(a);
  EXPECT_EQ(UseGuiHost().AskTrustCertificate(Question(true)), TrustAnswer::kAlways);
  ASSERT_FALSE(plat::script_seen().empty());
  EXPECT_EQ(plat::script_seen().back(), "DLG_CERTIFICATE");
}

// A new profile made anonymous in the session dialog uses TLS when the server offers it; a saved
// profile keeps the mode it has.
TEST_F(CertificateDialog, ANewAnonymousProfileUsesTlsWhenOffered) {
  g_program.settings.mail_addr = "me@example.org";
  PutIni("[saved]\nHOST=ftp.example.org\nUID=joe\nTLS=2\n");
  for (const char* name : {"brand new", "saved"}) {
    SCOPED_TRACE(name);
    g_program.profile = SessionProfile{};
    g_program.profile.name = name;  // the dialog starts from the current profile
    SessionProfile w;
    plat::ScriptedAnswer a;
    a.expect = "DLG_HOST";
    a.before_press = [](plat::Hwnd dlg) {
      plat::set_item_text(dlg, host_ids::kHost, "ftp.example.org");
      plat::set_check(plat::item(dlg, host_ids::kAnonymous), 1);
      plat::send_command(dlg, host_ids::kAnonymous, plat::kButtonClicked);
    };
    plat::script_push(a);
    ASSERT_EQ(RunSessionDialog(plat::kNoWindow, w), 1)
        << ::testing::PrintToString(plat::script_seen());
    EXPECT_EQ(w.user, "anonymous");
    EXPECT_EQ(w.tls_mode,
              std::string(name) == "saved" ? kTlsExplicitRequired : kTlsExplicitIfOffered);
  }
}

}  // namespace
