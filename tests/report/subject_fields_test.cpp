// The pieces of the outputs that come from the header and from the subject's
// bytes: the header split from both ends, the attempt taken from the file
// name, text made valid UTF-8, and CSV fields quoted as RFC 4180 has it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/outputs.h"
#include "report/subject.h"

namespace {

// Feeds tables of input and expected output to four functions that prepare a subject's data for
// the outputs. report_subject_of splits the header text, report_attempt works on the name and file
// fields of such a subject, and report_utf8 and report_csv_field turn raw bytes into text that can
// be written. Each table row is independent, and failures name the case or its input, so one
// broken rule does not hide the others.
const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD

struct header_case {
  const char* name;
  std::string header;  // the header text after "H:"
  // Filled in the order date, name, age, sex, file, which the tables below rely on.
  report_subject subject;
};

// Keeps the case's bytes, some of them not valid UTF-8, out of the test output.
void PrintTo(const header_case& c, std::ostream* os) { *os << c.name; }

const std::string date = "Mon Jan 08 09:07:03 1990";

// Names and file names may hold commas, so counting fields from one side is not enough. In
// SU,ZUKI,34,0,SU,1.exp the last three fields would be 0, SU and 1.exp. The file name is
// recognised because it begins with the first three characters of the name, "SU,", which leaves 0
// as sex, 34 as age and SU,ZUKI as name. When the file name does not begin that way, as with
// renamed.exp, the last three fields are taken as they stand and the rest is the name.
std::vector<header_case> header_cases() {
  return {
      {"as_digisum_writes_it",
       "Digisum Test," + date + ",TANAKA,21,1,TAN2.exp",
       {date, "TANAKA", "21", "1", "TAN2.exp"}},
      {"empty_age_gives_two_commas",
       "Digisum Test," + date + ",TANAKA,,1,TAN2.exp",
       {date, "TANAKA", "", "1", "TAN2.exp"}},
      {"every_answer_empty", "Digisum Test," + date + ",,,,.exp", {date, "", "", "", ".exp"}},
      {"a_comma_in_the_name",
       "Digisum Test," + date + ",SU,ZUKI,34,0,SU,1.exp",
       {date, "SU,ZUKI", "34", "0", "SU,1.exp"}},
      {"a_comma_after_the_first_three_characters",
       "Digisum Test," + date + ",TAN,AKA,21,1,TAN2.exp",
       {date, "TAN,AKA", "21", "1", "TAN2.exp"}},
      {"a_file_name_not_made_from_the_name_takes_the_last_three_fields",
       "Digisum Test," + date + ",A,B,21,1,renamed.exp",
       {date, "A,B", "21", "1", "renamed.exp"}},
      {"a_name_of_commas_only", "Digisum Test," + date + ",,,,21,1,,,1.exp", {date, ",,", "21", "1", ",,1.exp"}},
      {"markup_and_other_bytes_are_kept_as_they_are",
       "Digisum Test," + date + ",<A&\"\xff>,2,2,<A&2.exp",
       {date, "<A&\"\xff>", "2", "2", "<A&2.exp"}},
      {"fewer_fields_fill_in_order", "Digisum Test," + date + ",TANAKA", {date, "TANAKA", "", "", ""}},
      {"no_field_at_all", "", {"", "", "", "", ""}},
  };
}

class ReportHeaderFields : public testing::TestWithParam<header_case> {};

TEST_P(ReportHeaderFields, SplitFromBothEnds) {
  const header_case& c = GetParam();
  // Only the text after H: goes in. The title before the first comma has no field in the result
  // and is not checked.
  const report_subject subject = report_subject_of(c.header);
  EXPECT_EQ(subject.date, c.subject.date);
  EXPECT_EQ(subject.name, c.subject.name);
  EXPECT_EQ(subject.age, c.subject.age);
  EXPECT_EQ(subject.sex, c.subject.sex);
  EXPECT_EQ(subject.file, c.subject.file);
}

INSTANTIATE_TEST_SUITE_P(Headers, ReportHeaderFields, testing::ValuesIn(header_cases()),
                         [](const testing::TestParamInfo<header_case>& info) { return info.param.name; });

TEST(ReportAttempt, IsTheFileNameLessTheNamesPrefixAndExp) {
  struct attempt_case {
    std::string name, file, attempt;
  };
  // The prefix is at most the first three characters of the name, commas included: TANAKA gives
  // TAN, so TAN10.exp leaves 10. Prefix and ending come off independently of each other:
  // OTHER2.exp loses only its ending, TAN2 only its prefix.
  const std::vector<attempt_case> cases = {
      {"TANAKA", "TAN2.exp", "2"},
      {"TANAKA", "TAN10.exp", "10"},
      {"TAN", "TAN3.exp", "3"},
      {"AB", "AB12.exp", "12"},  // a short name is taken whole
      {"A", "A7.exp", "7"},
      {"", "1.exp", "1"},
      {"SU,ZUKI", "SU,4.exp", "4"},
      {"TANAKA", "TAN.exp", ""},           // no attempt typed
      {"TANAKA", "OTHER2.exp", "OTHER2"},  // no prefix to take off
      {"TANAKA", "TAN2", "2"},             // no ".exp" to take off
      {"TANAKA", "", ""},
  };
  // Date, age and sex stay empty because the expected attempt follows from name and file alone.
  for (const attempt_case& c : cases)
    EXPECT_EQ(report_attempt({"", c.name, "", "", c.file}), c.attempt) << c.name << " " << c.file;
}

TEST(ReportUtf8, KeepsUtf8AndReplacesWhatIsNot) {
  struct utf8_case {
    const char* name;
    std::string bytes, text;
  };
  // A refused sequence gives one replacement for each of its bytes, not one for the whole: ED A0
  // 80, a surrogate, becomes three, and F4 90 80 80, which would be U+110000, becomes four. The
  // same holds for well-formed characters that are not wanted, such as C2 85. Tab, CR and LF pass
  // through. The string of controls carries its length because it holds a zero byte, and "A\xFF"
  // is split from "B" because B is a hex digit.
  const std::vector<utf8_case> cases = {
      {"ascii", "TANAKA 21", "TANAKA 21"},
      {"tab_and_line_ends", "a\tb\r\nc", "a\tb\r\nc"},
      {"two_three_and_four_byte_characters", "\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80",
       "\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80"},
      {"a_lone_high_byte",
       "A\xFF"
       "B",
       "A" + replacement + "B"},
      {"shift_jis_bytes", "\x82\xA0", replacement + replacement},
      {"a_sequence_cut_short", "A\xC3", "A" + replacement},
      {"an_overlong_form", "\xC0\xAF", replacement + replacement},
      {"a_surrogate", "\xED\xA0\x80", replacement + replacement + replacement},
      {"past_the_last_character", "\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},
      {"controls_xml_cannot_hold", std::string("\x01\x1B\x7F\0", 4),
       replacement + replacement + replacement + replacement},
      {"a_c1_control", "\xC2\x85", replacement + replacement},
      {"noncharacter_ffff", "\xEF\xBF\xBF", replacement + replacement + replacement},
  };
  for (const utf8_case& c : cases) EXPECT_EQ(report_utf8(c.bytes), c.text) << c.name;
}

TEST(ReportCsvField, QuotesWhatRfc4180Asks) {
  struct field_case {
    const char* name;
    std::string bytes, field;
  };
  // Three steps show in the results. Bytes that are not UTF-8 are replaced; a first character of
  // =, +, -, @ or tab gets an apostrophe in front; a field with a comma, quote or line end is
  // wrapped and its quotes doubled. The apostrophe belongs to the content, so it stands inside the
  // quotes: =HYPERLINK("x",1) becomes "'=HYPERLINK(""x"",1)". An apostrophe alone does not call
  // for quotes, and the same signs later in a field, as in A=B-C, change nothing.
  const std::vector<field_case> cases = {
      {"plain", "TANAKA", "TANAKA"},
      {"empty", "", ""},
      {"a_comma", "SU,ZUKI", "\"SU,ZUKI\""},
      {"a_quote", "O\"NEIL", "\"O\"\"NEIL\""},
      {"quotes_and_commas", "\"A\",B", "\"\"\"A\"\",B\""},
      {"a_line_end", "cannot open a\nb.exp", "\"cannot open a\nb.exp\""},
      {"markup_and_apostrophes_need_no_quotes", "<A&B's>", "<A&B's>"},
      {"bytes_that_are_not_utf8", "\xFF,", "\"" + replacement + ",\""},
      {"blanks_are_kept", " A ", " A "},
      // A spreadsheet would run these as formulas.
      {"an_equals_sign", "=1+1", "'=1+1"},
      {"a_plus", "+1", "'+1"},
      {"a_minus", "-2+3", "'-2+3"},
      {"an_at_sign", "@SUM(A1)", "'@SUM(A1)"},
      {"a_tab", "\t=1", "'\t=1"},
      {"a_formula_with_a_comma", "=HYPERLINK(\"x\",1)", "\"'=HYPERLINK(\"\"x\"\",1)\""},
      {"signs_after_the_first_character", "A=B-C", "A=B-C"},
  };
  for (const field_case& c : cases) EXPECT_EQ(report_csv_field(c.bytes), c.field) << c.name;
}

}  // namespace
