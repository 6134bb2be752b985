// The template of "DLG_CERTIFICATE": a server certificate that did not verify, for the user to
// trust once, always, or not.
#pragma once

#include "platform/qt/dialog.h"

namespace cert_ids {
constexpr int kHeading = 3101;
constexpr int kHost = 3102;
constexpr int kSubject = 3103;
constexpr int kIssuer = 3104;
constexpr int kValidity = 3105;
constexpr int kFingerprint = 3106;
constexpr int kReason = 3107;
constexpr int kTrustedBefore = 3108;
constexpr int kTrustedBeforeLabel = 3109;
constexpr int kTrustOnce = 3111;
constexpr int kTrustAlways = 3112;
constexpr int kCancel = 2;
}  // namespace cert_ids

const plat::DialogTemplate& CertificateDialogTemplate();
