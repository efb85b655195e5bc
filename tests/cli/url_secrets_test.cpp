// A URL's user-info and query are hidden in any text; paths and URLs without them are left alone.
#include <gtest/gtest.h>

#include "cli/base/url_secrets.h"
#include "cli/program/batch_report.h"
#include "cli/program/options.h"

namespace {

// Only the secret part gives way to an ellipsis: the "@", "?" or "#" beside it stays, as does text
// after the URL, such as a closing quote or ": Connection refused". Without a scheme right before
// "://", nothing is touched.
TEST(UrlSecrets, UserInfoAndQueryAreHiddenWhereverAUrlStands) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"https://h.example/a.mp4?X-Amz-Signature=abc&X-Amz-Credential=k",
       "https://h.example/a.mp4?\xE2\x80\xA6"},
      {"http://user:pw@h:8080/v/a.mp4", "http://\xE2\x80\xA6@h:8080/v/a.mp4"},
      {"cannot open https://u:p@h/a.mp4?sig=1: Connection refused",
       "cannot open https://\xE2\x80\xA6@h/a.mp4?\xE2\x80\xA6: Connection refused"},
      {"\"s3+https://a@b/c#frag\" and ftp://x/y?z",
       "\"s3+https://\xE2\x80\xA6@b/c#\xE2\x80\xA6\" and ftp://x/y?\xE2\x80\xA6"},
      {"https://h?only=query", "https://h?\xE2\x80\xA6"},
      {"https://h.example/plain.mp4", "https://h.example/plain.mp4"},
      {"clips/a?b.mp4 and me@home.mp4", "clips/a?b.mp4 and me@home.mp4"},
      {"odd ://x?y", "odd ://x?y"},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::HideUrlSecrets(c.text), c.shown) << c.text;
}

TEST(UrlSecrets, AUrlsOutputIsNamedWithoutItsQuery) {
  // The query goes before the stem is cut at its last dot; otherwise the dot in "1.5" would count
  // as the extension's.
  EXPECT_EQ(cli::OutputNameFor("{stem}.png", "https://h/v/a.b.mp4?Expires=1.5&sig=x"), "a.b.png");
  EXPECT_EQ(cli::OutputNameFor("{name}", "https://h/v/a.mp4#t=1.5"), "a.mp4");
  // With no scheme, "?" is an ordinary file name character and stays.
  EXPECT_EQ(cli::OutputNameFor("{stem}.png", "clips/a?b.mp4"), "a?b.png");
}

TEST(BatchReport, ALineIsOneJsonObjectWithItsTextEscapedAndSecretsHidden) {
  cli::InputOutcome failed;
  // The space and quotes in the path must not keep the query after them from being hidden.
  failed.input = "https://u:key@h/a \"b\".mp4?sig=SECRET";
  failed.output = "out/a.png";
  failed.state = cli::InputOutcome::State::kFailed;
  // Here the hidden query runs up to the tab and takes the colon with it. Tab and newline are then
  // escaped, so the record stays on one line.
  failed.status = cli::Status::InputError("cannot open https://u:key@h/x?sig=SECRET:\tbad\nline");
  failed.exit_code = 3;
  failed.seconds = 0.25;
  const std::string line = cli::ReportLine(failed);
  EXPECT_EQ(
      line,
      "{\"input\":\"https://\xE2\x80\xA6@h/a \\\"b\\\".mp4?\xE2\x80\xA6\",\"output\":\"out/"
      "a.png\",\"status\":\"failed\",\"class\":\"permanent\",\"exit_code\":3,\"error\":"
      "\"cannot open https://\xE2\x80\xA6@h/x?\xE2\x80\xA6\\u0009bad\\u000aline\",\"frames\":0,"
      "\"seconds\":0.250,\"output_bytes\":null,\"clip_seconds\":null,\"clip_width\":0,"
      "\"clip_height\":0}\n");

  // State, status, exit code and seconds keep their defaults, which must read as a success with a
  // null error.
  cli::InputOutcome done;
  done.input = "a.mp4";
  done.output = "a.png";
  done.frames = 16;
  // Size and clip length are null in the failed record, where they were left unset, while unset
  // width and height print 0.
  done.output_bytes = 4162;
  done.clip_seconds = 2;
  done.clip_width = 64;
  done.clip_height = 48;
  EXPECT_EQ(cli::ReportLine(done),
            "{\"input\":\"a.mp4\",\"output\":\"a.png\",\"status\":\"done\",\"class\":\"none\","
            "\"exit_code\":0,\"error\":null,\"frames\":16,\"seconds\":0.000,\"output_bytes\":4162,"
            "\"clip_seconds\":2.000,\"clip_width\":64,\"clip_height\":48}\n");
}

}  // namespace
