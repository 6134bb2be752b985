// "DLG_CERTIFICATE": a server certificate that did not verify (or is not the one trusted
// before), shown with its subject, issuer, validity, SHA-256 fingerprint and the reason; the
// user trusts it once, always, or cancels.
#pragma once

#include "engine/host.h"
#include "platform/qt/window.h"

TrustAnswer RunCertificateDialog(plat::Hwnd owner, const CertificateQuestion& question);
