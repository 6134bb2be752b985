/*
 * Lays out the dialog that shows a server certificate and asks whether to trust it.
 * MakeCertificate derives the widths from a few constants, writes most label and value pairs from
 * a table of rows, then adds the earlier-trust row and the buttons. The value fields start empty
 * and have ids, so the dialog's code can fill them in. CertificateDialogTemplate returns the one
 * copy kept per language.
 */
#include "gui/resources/certificate_dialog_template.h"

#include "engine/text/strings.h"
#include "gui/resources/dialog_template_cache.h"

using plat::ControlKind;
using plat::DialogTemplate;

namespace {

constexpr unsigned kTab = plat::kStyleTabStop;
constexpr unsigned kText = plat::kStyleNoPrefix;  // a server's words: "&" is no mnemonic
// Values start at 8 + 62 + 4 = 74, to the right of the label column and a gap of 4.
constexpr int kMargin = 8, kLabelW = 62, kValueX = kMargin + kLabelW + 4, kValueW = 262;
// 74 + 262 + 8 = 344. The heading and the button row are placed from this width, so they follow
// when a column is widened.
constexpr int kDialogW = kValueX + kValueW + kMargin;
constexpr int kButtonW = 70, kButtonH = 14;

DialogTemplate MakeCertificate() {
  using namespace cert_ids;
  DialogTemplate t{"DLG_CERTIFICATE", res::Text(res::Str::kCertCaption), kDialogW, 178, {}};
  auto& v = t.items;
  v.push_back({ControlKind::Static, kHeading, "", kMargin, 7, kDialogW - 2 * kMargin, 20, kText});
  // Label and value rows; two-line rows for texts that run long.
  struct Row {
    res::Str label;
    int id, y, h;
  };
  // The y values are written out, not computed: each row starts 2 below the end of the one before,
  // as in 46 + 18 + 2 = 66. Changing a height means moving every later row, the one at 130 and the
  // buttons included.
  const Row rows[] = {
      {res::Str::kCertHost, kHost, 34, 10},
      {res::Str::kCertSubject, kSubject, 46, 18},
      {res::Str::kCertIssuer, kIssuer, 66, 18},
      {res::Str::kCertValidity, kValidity, 86, 10},
      {res::Str::kCertFingerprint, kFingerprint, 98, 18},
      {res::Str::kCertReason, kReason, 118, 10},
  };
  for (const Row& r : rows) {
    // The label is 8 high even beside a two-line value, so it lines up with the value's first
    // line.
    v.push_back({ControlKind::Static, -1, res::Text(r.label), kMargin, r.y, kLabelW, 8});
    v.push_back({ControlKind::Static, r.id, "", kValueX, r.y, kValueW, r.h, kText});
  }
  // Unlike the labels in the loop, this one has an id of its own, so the dialog's code can reach
  // the label as well as its value.
  v.push_back({ControlKind::Static, kTrustedBeforeLabel, res::Text(res::Str::kCertTrustedBefore),
               kMargin, 130, kLabelW, 8});
  v.push_back({ControlKind::Static, kTrustedBefore, "", kValueX, 130, kValueW, 18, kText});
  // Cancel is the default: Enter never trusts a certificate.
  const int y = 156, x = kDialogW - kMargin - 3 * kButtonW - 12;
  // x is 344 - 8 - 3 * 70 - 12 = 114, where 12 is the two gaps of 6. The buttons start at 114, 190
  // and 266, and the last ends at 336, on the right margin.
  v.push_back({ControlKind::Button, kTrustOnce, res::Text(res::Str::kCertTrustOnce), x, y, kButtonW,
               kButtonH, kTab});
  v.push_back({ControlKind::Button, kTrustAlways, res::Text(res::Str::kCertTrustAlways),
               x + kButtonW + 6, y, kButtonW, kButtonH, kTab});
  v.push_back({ControlKind::DefButton, kCancel, res::Text(res::Str::kCancel),
               x + 2 * (kButtonW + 6), y, kButtonW, kButtonH, kTab});
  return t;
}

}  // namespace

const DialogTemplate& CertificateDialogTemplate() {
  return res::TemplateForLanguage<MakeCertificate>();
}
