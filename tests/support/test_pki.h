// Certificates for the TLS tests, made by the openssl command line once per test process into a
// folder of its own (EC P-256 keys: the whole set takes a few tens of milliseconds). Nothing of
// it is committed or shared between processes.
//
// One test CA signs the host certificate for 127.0.0.1, ::1 and localhost (subjectAltName IP
// and DNS entries), a second one for the same names with another key (a "changed
// certificate"), an expired one and one for another name; a self-signed certificate for the
// same names stands beside them. Point a client's SSL_CERT_FILE at ca_cert() (UseTestCa() does
// it for this process) and the host certificates verify; the others fail for their own reason.
#pragma once

#include <string>
#include <vector>

namespace testpki {

enum class Cert {
  Host,        // signed by the test CA for 127.0.0.1, ::1, localhost: verifies
  HostSecond,  // the same names and CA, another key: verifies, another fingerprint
  SelfSigned,  // the same names, signed by its own key: not trusted
  Expired,     // signed by the test CA for the same names, valid only 2020-01-01 to 2020-01-02
  WrongName,   // signed by the test CA for wrong.invalid and 192.0.2.1 only
};

struct CertFiles {
  std::string cert;      // the certificate (PEM)
  std::string key;       // its private key (PEM, mode 0600)
  std::string combined;  // key and certificate in one file, as pure-ftpd reads it
  std::string sha256;    // the certificate's SHA-256 fingerprint, "AB:CD:...", upper case
  std::string subject;   // e.g. "CN = localhost", as openssl prints it
};

struct Pki {
  std::string dir;      // the folder holding it all
  std::string ca_cert;  // the test CA's certificate (PEM): what SSL_CERT_FILE names
  std::string ca_sha256;
  CertFiles host, host_second, self_signed, expired, wrong_name;

  const CertFiles& get(Cert which) const;
};

// The process's certificates, made on the first call; nullptr with *error when openssl failed
// (missing: scripts/install-deps installs it).
const Pki* TestPki(std::string* error = nullptr);

// "SSL_CERT_FILE=<ca>" and an SSL_CERT_DIR that holds nothing, for a child process's
// environment: the child then trusts the test CA alone, never the machine's store.
std::vector<std::string> TrustTestCaEnv(const Pki& pki);
// The same for this process (for the program's own TLS code under test).
void UseTestCa(const Pki& pki);

}  // namespace testpki
