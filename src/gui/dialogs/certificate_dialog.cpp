/*
 * Asks the user about a server certificate in a modal dialog and turns the outcome into a
 * TrustAnswer. RunCertificateDialog runs the dialog, whose procedure has Fill set the controls and
 * then ends it with one of three result codes. Those codes are mapped to the answer once the
 * dialog has gone.
 */
#include "gui/dialogs/certificate_dialog.h"

#include "engine/text/strings.h"
#include "gui/resources/certificate_dialog_template.h"
#include "gui/ui/input_dialogs.h"
#include "platform/qt/dialog.h"

namespace {

// Escape and the close box end a dialog with 2, which is Cancel here too.
constexpr int kResultCancel = 2, kResultOnce = 10, kResultAlways = 11;
constexpr std::size_t kFingerprintLineBytes = 16;  // "AB:" each: two lines of 16

// A fingerprint on two lines of 16 bytes, so it wraps where it is easy to read back.
std::string FingerprintLines(const std::string& sha256) {
  // Each byte takes three characters with its colon, so the cut is at 48. The first line keeps 47
  // of them, dropping the colon at the break: a 95-character fingerprint becomes two lines of 47.
  const std::size_t cut = kFingerprintLineBytes * 3;
  if (sha256.size() <= cut) return sha256;
  return sha256.substr(0, cut - 1) + "\n" + sha256.substr(cut);
}

void Fill(plat::Hwnd dlg, const CertificateQuestion& q) {
  using namespace cert_ids;
  const plat::TlsCertificate& c = q.certificate;
  // A fingerprint trusted earlier means the certificate differs from that one. It selects the
  // other heading and shows the old fingerprint for comparison; otherwise both of its controls are
  // hidden.
  const bool changed = !q.trusted_sha256.empty();
  plat::set_item_text(dlg, kHeading,
                      res::Text(changed ? res::Str::kCertChanged : res::Str::kCertNotVerified));
  plat::set_item_text(dlg, kHost, q.host + ":" + std::to_string(q.port));
  plat::set_item_text(dlg, kSubject, c.subject);
  plat::set_item_text(dlg, kIssuer, c.issuer);
  plat::set_item_text(dlg, kValidity, c.not_before + " - " + c.not_after);
  plat::set_item_text(dlg, kFingerprint, FingerprintLines(c.sha256));
  plat::set_item_text(dlg, kReason, c.reason);
  plat::set_item_text(dlg, kTrustedBefore, FingerprintLines(q.trusted_sha256));
  plat::show(plat::item(dlg, kTrustedBeforeLabel), changed);
  plat::show(plat::item(dlg, kTrustedBefore), changed);
  CentreDialog(dlg);
  // Focus starts on Cancel, so a key that presses the focused button refuses instead of trusting.
  plat::set_focus(plat::item(dlg, kCancel));
}

}  // namespace

TrustAnswer RunCertificateDialog(plat::Hwnd owner, const CertificateQuestion& question) {
  auto proc = [&question](plat::Hwnd dlg, const plat::Message& msg) -> bool {
    using namespace cert_ids;
    switch (msg.type) {
      case plat::Msg::InitDialog:
        Fill(dlg, question);
        return true;
      case plat::Msg::Close:
        plat::end_dialog(dlg, kResultCancel);
        return true;
      case plat::Msg::Command:
        break;
      default:
        return false;
    }
    switch (msg.id) {
      case kTrustOnce:
        plat::end_dialog(dlg, kResultOnce);
        return true;
      case kTrustAlways:
        plat::end_dialog(dlg, kResultAlways);
        return true;
      case kCancel:
        plat::end_dialog(dlg, kResultCancel);
        return true;
      default:
        return false;
    }
  };
  switch (plat::run_dialog(CertificateDialogTemplate(), owner, proc)) {
    case kResultOnce:
      return TrustAnswer::kOnce;
    case kResultAlways:
      return TrustAnswer::kAlways;
    // Any result other than the two trust codes counts as a refusal, so trust needs an explicit
    // button.
    default:
      return TrustAnswer::kCancel;
  }
}
