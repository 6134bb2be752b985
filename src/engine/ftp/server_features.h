// What a server says it supports in its FEAT reply (RFC 2389): one feature per line between the
// "211-" first line and the "211 " last line, a name and optional parameters ("MLST type*;size*;",
// "REST STREAM", "UTF8"). Names compare without regard to case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class FtpSession;

struct ServerFeature {
  std::string name;    // upper case
  std::string params;  // the rest of the line, leading blanks removed
};

struct ServerFeatures {
  bool asked = false;   // FEAT was sent for this logon
  bool listed = false;  // the server answered it with a feature list (211)
  std::vector<ServerFeature> items;

  bool Has(std::string_view name) const;
  // The parameters of a listed feature; empty when it has none or is not listed.
  std::string Params(std::string_view name) const;
};

// One line of a FEAT reply: a feature line (it begins with a blank) is added; the first and last
// lines ("211-...", "211 End") are not features.
void AddFeatureLine(ServerFeatures& features, std::string_view line);

// After logon: FEAT, its list kept in session.caps.features (a server that does not know FEAT
// leaves it empty), and "OPTS UTF8 ON" when the list names UTF8, so a server that needs it to
// take UTF-8 names switches over. The lines are logged like any reply.
void AskServerFeatures(FtpSession& session);
