// korvel-listing, the diagnostic tool: its output for a saved UNIX listing, and a clean run for
// every one of the 38 host numbers on a saved file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/listing/host_types.h"

namespace {

const std::string kTool = std::string(KORVEL_BINARY_DIR) + "/bin/korvel-listing";
const std::string kSamples = std::string(KORVEL_SOURCE_DIR) + "/tests/listing/samples/";

// Runs a command; returns its standard output and sets the exit status.
std::string RunTool(const std::string& command, int& status) {
  std::string out;
  std::FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  status = pclose(p);
  return out;
}

TEST(KorvelListingTool, PrintsOneLinePerEntry) {
  int status = -1;
  std::string out = RunTool(kTool + " -c 2026-06 6010 " + kSamples + "unix.txt", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out,
            "d\tpub\t0\t\n"
            "d\tcurrent\t0\t\n"
            "f\tread me.txt\t1234\t950115 00:00       1234\n"
            "f\ttab\\tname\\\\x\t5678\t1251224 23:59       5678\n");
  out = RunTool(kTool + " -v 0 -c 2026-06 6010 " + kSamples + "unix.txt", status);
  // A link shows its own size but carries none.
  EXPECT_NE(out.find("f\tcurrent\t0\t1260301 10:00          7\n"), std::string::npos);
}

// MLSD output saved from pure-ftpd: names byte for byte, the directory itself and its parent
// left out, times shown in the local zone (UTC here).
TEST(KorvelListingTool, ReadsMlsdOutput) {
  int status = -1;
  std::string out =
      RunTool("TZ=UTC " + kTool + " -v 0 mlsd " + kSamples + "pureftpd_mlsd.txt", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out.find("d\tsub dir\t0\t\n"), 0u);
  EXPECT_EQ(out.find("\t.\t"), std::string::npos);
  EXPECT_EQ(out.find("\t..\t"), std::string::npos);
  EXPECT_NE(out.find("f\t leading blank\t3\t1261224 06:44          3\n"), std::string::npos);
  EXPECT_NE(out.find("f\tlink to plain\t0\t1261224 06:44          9\n"), std::string::npos);
  EXPECT_NE(out.find("f\tplain.txt\t1234\t1050302 18:06       1234\n"), std::string::npos);
  EXPECT_NE(out.find("f\tarrow -> in name\t2\t"), std::string::npos);
}

TEST(KorvelListingTool, EveryHostNumberReadsASavedFile) {
  const char* samples[] = {"unix.txt", "nt.txt",   "vms.txt", "mvs.txt",
                           "cms.txt",  "ka9q.txt", "vos.txt"};
  int total_lines = 0;
  for (int type = host::kFirst; type <= host::kLast; ++type) {
    for (const char* sample : samples) {
      int status = -1;
      std::string out =
          RunTool(kTool + " " + std::to_string(type) + " " + kSamples + sample, status);
      EXPECT_EQ(status, 0) << type << " " << sample;
      for (std::size_t p = 0; (p = out.find('\n', p)) != std::string::npos; ++p) ++total_lines;
    }
  }
  EXPECT_GT(total_lines, 0);
}

TEST(KorvelListingTool, RefusesBadArguments) {
  int status = -1;
  RunTool(kTool + " 6038 " + kSamples + "unix.txt", status);
  EXPECT_NE(status, 0);
  RunTool(kTool + " 6010", status);
  EXPECT_NE(status, 0);
  RunTool(kTool + " 6010 /nonexistent/listing.txt", status);
  EXPECT_NE(status, 0);
}

}  // namespace
