// The known differences of the random run: each explains its own small example and not a near
// miss of it, and a difference in a plain case is explained by none (so it fails the run).
#include "tests/profile_diff/known_differences.h"

#include <gtest/gtest.h>

#include <string>

namespace vexlo::profile_diff {
namespace {

// One difference to classify: the body of a case, both sides' results for its last statement, and
// the name of the known difference that should explain it.
struct Example {
  const char* what;
  std::string caseText;  // one case; the differing result is that of its last statement
  std::string windows;
  std::string native;
  std::string explainedBy;  // empty: a fault
};

// Builds a Difference from the example and returns the name of the first known difference that
// explains it, or an empty string when none does, so the result compares directly with
// explainedBy.
std::string explanation(const Example& e) {
  std::string error;
  // The examples hold only statements; putting a "case c" header in front makes each one a
  // one-case file that parseCaseFile can read.
  const auto cases = parseCaseFile("case c\n" + e.caseText, error);
  EXPECT_TRUE(cases) << e.what << ": " << error;
  // The parse failure is already reported by the EXPECT above; this marker matches no expected
  // name in the table, so the example also fails the comparison in the test.
  if (!cases) return "<bad case>";
  Difference d;
  // testCase points into cases, which lives until this function returns, and explain runs before
  // then.
  d.testCase = &cases->front();
  // The last statement is the differing one, so predicates that look at earlier statements (a
  // layer line, an earlier write, another file) see the whole case before it; every example has at
  // least one statement, so this never wraps below zero.
  d.statement = d.testCase->statements.size() - 1;
  d.windows = e.windows;
  d.native = e.native;
  const KnownDifference* k = explain(d);
  return k == nullptr ? std::string() : std::string(k->name);
}

TEST(KnownDifferences, EachExplainsItsExampleAndNoNearMiss) {
  // The Windows side returns these bytes plus one more and the native side returns only these. A
  // trailing NUL separates the cut inside a character from a plain one-byte cut, which ends in
  // 'x'.
  const std::string cut(10238, 'x');
  // Examples come in groups: a case a known difference must explain, then near misses that none
  // may explain. The near misses are the same bytes in another file, the same steps through the
  // guarded layer, or the same file without the change that triggers it. The plain cases at the
  // top must also be faults.
  const Example examples[] = {
      {"a plain read", "file a.ini \"[s]\\r\\nk=v\\r\\n\"\nread a.ini \"s\" \"k\"\n", "v", "w", ""},
      {"a plain write", "write a.ini \"s\" \"k\" \"v\"\n", "ok", "failed", ""},
      {"a plain file", "write a.ini \"s\" \"k\" \"v\"\ncompare a.ini\n", "[s]\r\nk=v\r\n", "[s]\r\nk=w\r\n", ""},

      {"invalid GBK", "file a.ini \"[s]\\r\\nk=a\\xB1\\r\\nj=1\\r\\n\"\nread a.ini \"s\" \"j\"\n", "", "1",
       "invalid-gbk"},
      {"invalid GBK in another file", "file b.ini \"k=a\\xB1\\r\\n\"\nfile a.ini \"[s]\\r\\nj=1\\r\\n\"\nread a.ini \"s\" \"j\"\n",
       "", "1", ""},

      {"a cut inside a character", "read a.ini \"s\" \"k\"\n", cut + '\0', cut, "cut-inside-character"},
      {"a cut of one byte", "read a.ini \"s\" \"k\"\n", cut + 'x', cut, ""},

      {"a name with trailing blanks, then a change",
       "write a.ini \"s\" \"k \" \"1\"\nwrite a.ini \"s\" \"j\" \"2\"\ncompare a.ini\n", "[s]\r\nk=1\r\nj=2\r\n",
       "[s]\r\nk =1\r\nj=2\r\n", "rewrite-normalises"},
      {"a raw key that reads as a header",
       "write a.ini \"s\" \"[x]\" \"1\"\nwrite a.ini \"s\" \"j\" \"2\"\ncompare a.ini\n", "[s]\r\n[x]\r\nj=2\r\n",
       "[s]\r\n[x]=1\r\nj=2\r\n", "rewrite-normalises"},
      {"the same through the guard",
       "layer guarded\nwrite a.ini \"s\" \"[x]\" \"1\"\nwrite a.ini \"s\" \"j\" \"2\"\ncompare a.ini\n", "a", "b", ""},

      {"a \"[]\" header, then a change",
       "file a.ini \"[a]\\r\\nx=1\\r\\n[ ]\\r\\nK=c\\r\\n\"\nwrite a.ini \"a\" \"x\" \"2\"\nread a.ini \"a\" \"K\" \"D\"\n",
       "c", "D", "empty-header-merged-by-rewrite"},
      {"a \"[]\" header, no change", "file a.ini \"[a]\\r\\nx=1\\r\\n[]\\r\\nK=c\\r\\n\"\nread a.ini \"a\" \"K\" \"D\"\n",
       "c", "D", ""},

      {"0xFF written to a UTF-8 file", "file a.ini \"\\xEF\\xBB\\xBF[s]\\r\\n\"\nwrite a.ini \"s\" \"k\" \"\\xFF\"\nread a.ini \"s\" \"k\"\n",
       "\xFF", "", ""},
      {"0xFF written to a GBK file", "file a.ini \"[s]\\r\\n\"\nwrite a.ini \"s\" \"k\" \"\\xFF\"\nread a.ini \"s\" \"k\"\n",
       "\xFF", "", ""},

      {"a read name ending in CR", "read a.ini \"s\" \"k \\r\" \"D\"\n", "v", "D", ""},
      {"a read name holding CR", "read a.ini \"s\" \"k\\rx\" \"D\"\n", "v", "D", ""},
      {"a guarded read name ending in CR before a NUL",
       "layer guarded\nread a.ini \"s\\r\\x00x\" \"k\" \"D\"\n", "v", "D", ""},
      {"an earlier read name ending in CR", "read a.ini \"s\" \"k\\r\"\nread a.ini \"s\" \"k\"\n", "v", "D", ""},

      {"a value written with trailing blanks",
       "write a.ini \"s\" \"k\" \"v \"\ncompare a.ini\n", "[s]\r\nk=v \r\n", "[s]\r\nk=v\r\n",
       "written-trailing-blanks"},
      {"a raw write of a key ending in LF", "write a.ini \"s\" \"k\\n\" \"1\"\nread a.ini \"s\" \"k\"\n", "", "1",
       "raw-name-line-breaks"},
      {"the same through the guard", "layer guarded\nwrite a.ini \"s\" \"k\\n\" \"1\"\nread a.ini \"s\" \"k\"\n", "", "1",
       ""},

      {"a default of spaces", "read a.ini \"s\" \"k\" \"  \"\n", " ", "", ""},
      {"a default of a tab", "read a.ini \"s\" \"k\" \"\\t\"\n", " ", "", ""},

      {"a quoted default, missing folder", "read nodir/a.ini \"s\" \"k\" \"'d' \"\n", "'d'", "d",
       ""},
      {"a quoted default, folder present", "file sub/b.ini \"\"\nread sub/a.ini \"s\" \"k\" \"'d'\"\n", "'d'", "d", ""},

      {"a character beyond U+FFFF", "file a.ini \"\\xEF\\xBB\\xBF[s]\\r\\nk=\\xF0\\x9F\\x98\\x80\\r\\n\"\nread a.ini \"s\" \"k\"\n",
       "??", "?", ""},
      {"an odd UTF-16 file", "file a.ini \"\\xFF\\xFE[\\x00s\\x00]\\x00x\"\nread a.ini \"s\" \"k\"\n", "a", "b",
       "stray-utf16-byte"},
      {"an even UTF-16 file", "file a.ini \"\\xFF\\xFE[\\x00s\\x00]\\x00\"\nread a.ini \"s\" \"k\"\n", "a", "b", ""},
      {"a character GBK lacks", "file a.ini \"\\xEF\\xBB\\xBF[s]\\r\\n\\xEA\\xB0\\x80=1\\r\\n\"\nread a.ini \"s\" \"k\"\n",
       "a", "b", ""},
      {"a UTF-8 file of GBK characters", "file a.ini \"\\xEF\\xBB\\xBF[s]\\r\\n\\xE4\\xB8\\xAD=1\\r\\n\"\nread a.ini \"s\" \"k\"\n",
       "a", "b", ""},

      {"blanks before a NUL", "file a.ini \"[s]\\r\\nk=v \\x00x\\r\\n\"\nread a.ini \"s\" \"k\"\n", "v ", "v",
       ""},
      {"\"=\" after a NUL", "file a.ini \"[s]\\r\\nk\\x00x=1\\r\\n\"\nread a.ini \"s\" \"k\"\n", "1", "", ""},
      {"a plain NUL", "file a.ini \"[s]\\r\\nk=v\\x00x\\r\\n\"\nread a.ini \"s\" \"k\"\n", "v", "w", ""},

      {"a raw value starting with LF", "write a.ini \"s\" \"k\" \" \\nv\"\nread a.ini \"s\" \"k\"\n", "v", "",
       ""},
      {"a guarded value starting with LF", "layer guarded\nwrite a.ini \"s\" \"k\" \"\\nv\"\nread a.ini \"s\" \"k\"\n",
       "v", "", ""},
  };
  // Comparing names rather than only found or not found also catches an example taken by the wrong
  // entry, for instance one tried earlier in the list's order.
  for (const Example& e : examples) EXPECT_EQ(explanation(e), e.explainedBy) << e.what;
}

}  // namespace
}  // namespace vexlo::profile_diff
