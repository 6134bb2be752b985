/*
 * Builds a small certificate authority and a set of server certificates by running the openssl
 * command line in a new folder. The CA comes first, because later steps sign with ca.key and
 * ca.pem. Each server certificate then goes through key and request, signing, and a last step that
 * joins key and certificate and reads the fingerprint back. The first step that fails stops the
 * rest and leaves its reason in a shared error string, which the public call passes on. Two
 * helpers turn the result into the environment variables OpenSSL reads for its trust store.
 */
#include "support/test_pki.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/child_process.h"
#include "support/test_dirs.h"

namespace fs = std::filesystem;

namespace testpki {

namespace {

constexpr const char* kOpenssl = "openssl";
constexpr const char* kHostNames = "subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost";
constexpr const char* kOtherNames = "subjectAltName=DNS:wrong.invalid,IP:192.0.2.1";
// Written below a subjectAltName line in an extension file; marks a server certificate that cannot
// issue others.
constexpr const char* kServerUsage =
    "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
    "extendedKeyUsage=serverAuth\n";

// Methods return false with `error` filled, so callers chain them with && or || and stop at the
// first failure.
struct Maker {
  std::string dir;
  std::string error;

  std::string Path(const std::string& name) const { return dir + "/" + name; }

  bool Write(const std::string& name, const std::string& text) {
    std::ofstream f(Path(name), std::ios::binary | std::ios::trunc);
    f << text;
    if (f) return true;
    error = "cannot write " + Path(name);
    return false;
  }

  // Runs openssl in the PKI folder; its output in *out when given.
  bool Openssl(std::vector<std::string> args, std::string* out = nullptr) {
    testproc::Spawn s;
    s.argv = {kOpenssl};
    s.argv.insert(s.argv.end(), args.begin(), args.end());
    s.log_path = Path("openssl.log");
    // The machine's openssl.cnf could hold anything; these commands need none of it.
    s.env = {"OPENSSL_CONF=/dev/null"};
    if (testproc::Run(s, "", out) == 0) return true;
    // The log is read back only on failure, so the error carries openssl's own words as well as
    // the command name.
    std::ifstream f(s.log_path);
    std::stringstream ss;
    ss << f.rdbuf();
    error = "openssl " + args[0] + " failed (scripts/install-deps installs openssl): " + ss.str();
    return false;
  }

  // A new P-256 key and a request for it.
  bool KeyAndRequest(const std::string& name) {
    // -nodes leaves the key unencrypted, so nothing asks for a passphrase. The subject is
    // localhost for each request; the names that differ come from the extension file at signing.
    return Openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-keyout", Path(name + ".key"), "-out", Path(name + ".csr"), "-subj",
                    "/CN=localhost"});
  }

  // Needs the key and the .pem in place. For "host" it reads host.key and host.pem and writes
  // host-with-key.pem, the key first.
  bool Finish(const std::string& name, CertFiles& files) {
    files.cert = Path(name + ".pem");
    files.key = Path(name + ".key");
    files.combined = Path(name + "-with-key.pem");
    ::chmod(files.key.c_str(), 0600);
    std::ifstream key(files.key, std::ios::binary), cert(files.cert, std::ios::binary);
    std::stringstream both;
    both << key.rdbuf() << cert.rdbuf();
    if (!Write(name + "-with-key.pem", both.str())) return false;
    ::chmod(files.combined.c_str(), 0600);
    std::string out;
    if (!Openssl({"x509", "-in", files.cert, "-noout", "-fingerprint", "-sha256", "-subject",
                  "-nameopt", "oneline"},
                 &out))
      return false;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      // The label's case differs between openssl versions, so both are accepted; the text after
      // '=' is the fingerprint.
      if (line.rfind("sha256 Fingerprint=", 0) == 0 || line.rfind("SHA256 Fingerprint=", 0) == 0)
        files.sha256 = line.substr(line.find('=') + 1);
      else if (line.rfind("subject=", 0) == 0)
        files.subject = line.substr(line.find_first_not_of(' ', 8));
    }
    // Success of the command alone is not enough; without a fingerprint line the set is refused.
    if (files.sha256.empty()) {
      error = "openssl printed no fingerprint for " + files.cert + ": " + out;
      return false;
    }
    return true;
  }

  // A certificate for `names`, signed by the test CA and valid for a year from now.
  bool Signed(const std::string& name, const char* names, CertFiles& files) {
    // The extension file and the request have to exist before the signing step reads them. The
    // serial is raised before use, so the three calls from Make() give 2, 3 and 4, no two alike
    // under the one issuer.
    return Write(name + ".ext", std::string(names) + "\n" + kServerUsage) && KeyAndRequest(name) &&
           Openssl({"x509", "-req", "-in", Path(name + ".csr"), "-CA", Path("ca.pem"), "-CAkey",
                    Path("ca.key"), "-set_serial", std::to_string(++serial), "-days", "365",
                    "-sha256", "-extfile", Path(name + ".ext"), "-out", Path(name + ".pem")}) &&
           Finish(name, files);
  }

  // The x509 command takes no dates in the past; "openssl ca" does, with a database of its own.
  bool Expired(CertFiles& files) {
    const std::string db = Path("ca-db");
    fs::create_directories(db);
    // "openssl ca" needs its index, which may start empty, and its next serial before it runs. The
    // policy asks for a common name alone, which is all that the request carries.
    if (!Write("ca-db/index.txt", "") || !Write("ca-db/serial", "1000\n") ||
        !Write("ca.cnf", "[ca]\ndefault_ca = test_ca\n[test_ca]\ndatabase = " + db +
                             "/index.txt\nserial = " + db + "/serial\nnew_certs_dir = " + db +
                             "\ndefault_md = sha256\npolicy = any_name\nunique_subject = no\n"
                             "[any_name]\ncommonName = supplied\n") ||
        !Write("expired.ext", std::string(kHostNames) + "\n" + kServerUsage) ||
        !KeyAndRequest("expired"))
      return false;
    return Openssl({"ca", "-batch", "-notext", "-config", Path("ca.cnf"), "-cert", Path("ca.pem"),
                    "-keyfile", Path("ca.key"), "-in", Path("expired.csr"), "-startdate",
                    "20200101000000Z", "-enddate", "20200102000000Z", "-extfile",
                    Path("expired.ext"), "-out", Path("expired.pem")}) &&
           Finish("expired", files);
  }

  bool Make(Pki& pki) {
    pki.dir = dir;
    pki.ca_cert = Path("ca.pem");
    if (!Openssl({"req",
                  "-x509",
                  "-new",
                  "-newkey",
                  "ec",
                  "-pkeyopt",
                  "ec_paramgen_curve:P-256",
                  "-nodes",
                  "-keyout",
                  Path("ca.key"),
                  "-out",
                  pki.ca_cert,
                  "-days",
                  "3650",
                  "-subj",
                  "/CN=KORVEL test CA",
                  "-addext",
                  "basicConstraints=critical,CA:TRUE",
                  "-addext",
                  "keyUsage=critical,keyCertSign,cRLSign"}))
      return false;
    ::chmod(Path("ca.key").c_str(), 0600);
    // Finish() runs on the CA for its fingerprint; the paths in this local are dropped.
    CertFiles ca;
    if (!Finish("ca", ca)) return false;
    pki.ca_sha256 = ca.sha256;
    if (!Signed("host", kHostNames, pki.host) ||
        !Signed("host-second", kHostNames, pki.host_second) ||
        !Signed("wrong-name", kOtherNames, pki.wrong_name) || !Expired(pki.expired))
      return false;
    // Self-signed: the same names, its own key as issuer.
    if (!Write("self-signed.ext", std::string(kHostNames) + "\n" + kServerUsage) ||
        !KeyAndRequest("self-signed") ||
        !Openssl({"x509", "-req", "-in", Path("self-signed.csr"), "-key", Path("self-signed.key"),
                  "-days", "365", "-sha256", "-extfile", Path("self-signed.ext"), "-out",
                  Path("self-signed.pem")}) ||
        !Finish("self-signed", pki.self_signed))
      return false;
    // Stays empty, so a lookup through SSL_CERT_DIR finds nothing.
    fs::create_directories(Path("no-certs"));
    return true;
  }

  int serial = 1;
};

}  // namespace

const CertFiles& Pki::get(Cert which) const {
  switch (which) {
    case Cert::Host:
      return host;
    case Cert::HostSecond:
      return host_second;
    case Cert::SelfSigned:
      return self_signed;
    case Cert::Expired:
      return expired;
    case Cert::WrongName:
      return wrong_name;
  }
  // Reached only by a value outside the enumerators, since all five return above.
  return host;
}

const Pki* TestPki(std::string* error) {
  // Made once; a failure is kept so every caller sees the same reason.
  static const struct Made {
    Pki pki;
    std::string error;
    bool ok = false;
  }* made = [] {
    // Not deleted, so the pointer handed out stays valid until the process ends.
    auto* m = new Made;
    Maker maker;
    maker.dir = testdirs::NewDir("pki").string();
    // Servers read their certificate as root before they drop privileges; the keys stay 0600.
    ::chmod(maker.dir.c_str(), 0755);
    m->ok = maker.Make(m->pki);
    m->error = maker.error;
    return m;
  }();
  if (!made->ok) {
    if (error) *error = made->error;
    return nullptr;
  }
  return &made->pki;
}

std::vector<std::string> TrustTestCaEnv(const Pki& pki) {
  // Both variables are needed: the file names the test CA, and the directory takes the place of
  // the default one, which OpenSSL would search as well.
  return {"SSL_CERT_FILE=" + pki.ca_cert, "SSL_CERT_DIR=" + pki.dir + "/no-certs"};
}

void UseTestCa(const Pki& pki) {
  ::setenv("SSL_CERT_FILE", pki.ca_cert.c_str(), 1);
  ::setenv("SSL_CERT_DIR", (pki.dir + "/no-certs").c_str(), 1);
}

}  // namespace testpki
