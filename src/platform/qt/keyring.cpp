// The Secret Service through libsecret. Calls run asynchronously on a private GLib main context
// that this thread iterates until the answer comes or the deadline passes, so a keyring that
// hangs (or shows an unlock prompt nobody answers) cannot stall the program for long.
#include "platform/qt/keyring.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "platform/net/clock.h"

namespace plat {
namespace {

constexpr const char* kApplication = "korvel";  // the program's attribute in every item
constexpr const char* kSecretsName = "org.freedesktop.secrets";
constexpr int kCallDeadlineMs = 5000;
constexpr int kBusCallTimeoutMs = 2000;
constexpr int kCancelGraceMs = 1000;  // for a cancelled call to come back
constexpr int kCallSliceMs = 50;      // how often a call's wait looks at the clock

bool g_gave_up = false;  // a call timed out: the keyring is not asked again this run

const SecretSchema* Schema() {
  static const SecretSchema schema = {"org.korvel.Password",
                                      SECRET_SCHEMA_NONE,
                                      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"profile", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"host", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// The session bus as GLib would find it, without its last resort of launching a bus.
std::string SessionBusAddress() {
  if (const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS"); env && *env) return env;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  const std::string path = std::string(runtime) + "/bus";
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
  return "unix:path=" + path;
}

// One asynchronous call: started with a cancellable, a callback and its data; the result is
// handed back once it arrived. Returns nullptr on time-out (and gives up on the keyring).
struct Pending {
  GAsyncResult* result = nullptr;
};

void Arrived(GObject*, GAsyncResult* res, gpointer data) {
  static_cast<Pending*>(data)->result = G_ASYNC_RESULT(g_object_ref(res));
}

gboolean Wake(gpointer) { return G_SOURCE_CONTINUE; }

using Starter = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

GAsyncResult* RunBounded(const Starter& start) {
  GMainContext* ctx = g_main_context_new();
  g_main_context_push_thread_default(ctx);
  GCancellable* cancel = g_cancellable_new();
  auto* pending = new Pending;
  start(cancel, Arrived, pending);
  // The deadline is on the program's clock (platform/net/clock.h), looked at every slice.
  const Clock::TimePoint deadline = steady_now() + std::chrono::milliseconds(kCallDeadlineMs);
  const Clock::TimePoint last = deadline + std::chrono::milliseconds(kCancelGraceMs);
  GSource* wake = g_timeout_source_new(kCallSliceMs);
  g_source_set_callback(wake, Wake, nullptr, nullptr);
  g_source_attach(wake, ctx);
  while (!pending->result) {
    const Clock::TimePoint now = steady_now();
    if (now >= deadline && !g_cancellable_is_cancelled(cancel)) {
      g_gave_up = true;
      g_cancellable_cancel(cancel);
    }
    if (now >= last) break;
    g_main_context_iteration(ctx, TRUE);
    if (!pending->result) clock_internal::waited_idle();
  }
  g_source_destroy(wake);
  g_source_unref(wake);
  GAsyncResult* result = pending->result;
  // A call that never came back may still call Arrived: its Pending is left to it.
  if (result) delete pending;
  g_object_unref(cancel);
  g_main_context_pop_thread_default(ctx);
  g_main_context_unref(ctx);
  return result;
}

// Whether the keyring service owns its name on the bus now; asked on a connection of our own
// without auto-start, so nothing is activated by asking.
bool ServiceRuns() {
  const std::string address = SessionBusAddress();
  if (address.empty()) return false;
  GAsyncResult* made = RunBounded([&address](GCancellable* c, GAsyncReadyCallback cb, gpointer d) {
    g_dbus_connection_new_for_address(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, c, cb, d);
  });
  if (!made) return false;
  GDBusConnection* bus = g_dbus_connection_new_for_address_finish(made, nullptr);
  g_object_unref(made);
  if (!bus) return false;
  GAsyncResult* asked = RunBounded([bus](GCancellable* c, GAsyncReadyCallback cb, gpointer d) {
    g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner",
                           g_variant_new("(s)", kSecretsName), G_VARIANT_TYPE("(b)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusCallTimeoutMs, c, cb, d);
  });
  bool owned = false;
  if (asked) {
    if (GVariant* reply = g_dbus_connection_call_finish(bus, asked, nullptr)) {
      gboolean b = FALSE;
      g_variant_get(reply, "(b)", &b);
      owned = b != FALSE;
      g_variant_unref(reply);
    }
    g_object_unref(asked);
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return owned;
}

// Attributes in a table owned by the caller (keys and values point into the strings given).
struct Attributes {
  explicit Attributes(std::string_view profile) : table(g_hash_table_new(g_str_hash, g_str_equal)) {
    Put("application", kApplication);
    profile_ = std::string(profile);
    Put("profile", profile_.c_str());
  }
  Attributes(const KeyringKey& key) : Attributes(key.profile) {
    host_ = key.host;
    user_ = key.user;
    Put("host", host_.c_str());
    Put("user", user_.c_str());
  }
  ~Attributes() { g_hash_table_unref(table); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  void Put(const char* k, const char* v) {
    g_hash_table_insert(table, const_cast<char*>(k), const_cast<char*>(v));
  }
  GHashTable* table;

 private:
  std::string profile_, host_, user_;
};

}  // namespace

bool keyring_available() { return !g_gave_up && ServiceRuns(); }

std::optional<std::string> keyring_find(const KeyringKey& key) {
  if (!keyring_available()) return std::nullopt;
  Attributes attrs(key);
  GAsyncResult* done = RunBounded([&attrs](GCancellable* c, GAsyncReadyCallback cb, gpointer d) {
    secret_password_lookupv(Schema(), attrs.table, c, cb, d);
  });
  if (!done) return std::nullopt;
  gchar* found = secret_password_lookup_finish(done, nullptr);
  g_object_unref(done);
  if (!found) return std::nullopt;
  std::string password(found);
  secret_password_free(found);
  return password;
}

bool keyring_store(const KeyringKey& key, std::string_view password) {
  if (!keyring_available()) return false;
  Attributes attrs(key);
  const std::string label = "KORVEL: " + key.profile + " (" + key.user + "@" + key.host + ")";
  const std::string secret(password);
  GAsyncResult* done =
      RunBounded([&attrs, &label, &secret](GCancellable* c, GAsyncReadyCallback cb, gpointer d) {
        secret_password_storev(Schema(), attrs.table, SECRET_COLLECTION_DEFAULT, label.c_str(),
                               secret.c_str(), c, cb, d);
      });
  if (!done) return false;
  const bool stored = secret_password_store_finish(done, nullptr) != FALSE;
  g_object_unref(done);
  return stored;
}

bool keyring_remove_profile(std::string_view profile) {
  if (!keyring_available()) return false;
  Attributes attrs(profile);
  GAsyncResult* done = RunBounded([&attrs](GCancellable* c, GAsyncReadyCallback cb, gpointer d) {
    secret_password_clearv(Schema(), attrs.table, c, cb, d);
  });
  if (!done) return false;
  GError* error = nullptr;
  secret_password_clear_finish(done, &error);  // FALSE without an error: nothing was stored
  g_object_unref(done);
  const bool ok = error == nullptr;
  if (error) g_error_free(error);
  return ok;
}

}  // namespace plat
