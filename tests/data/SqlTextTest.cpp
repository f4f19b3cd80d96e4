/*
 * Checks how SQL text is taken apart without a server: named parameters become positional markers,
 * scripts are split into statements, and the end of a quoted text, comment or piece of code is
 * found. The three functions are tested separately, but the same rule runs through the cases: a
 * colon, semicolon or quote inside a literal or comment is plain text. The first and last tests
 * are tables in which each row holds an input and its full expected result.
 */
#include "data/SqlLexer.h"
#include "data/SqlParams.h"
#include "data/SqlScript.h"

#include <gtest/gtest.h>

namespace {

struct ParamCase {
    std::u16string text;
    std::string sql;
    // One entry per parameter, spelled as at its first use; an unnamed marker has an empty name.
    std::vector<std::u16string> names;
    // One entry per question mark in the result, giving its index in names. ":x ... :X" has two
    // markers and one name, so this is {0, 0}.
    std::vector<int> markers;
};

TEST(TranslateParams, NamedParametersBecomePositionalMarkers) {
    const std::vector<ParamCase> cases = {
        {u"update T set A = :BTN where B = :TID",
         "update T set A = ? where B = ?",
         {u"BTN", u"TID"},
         {0, 1}},
        // One name used twice is one parameter, whatever the letter case.
        {u"select * from T where A = :x or B = :X",
         "select * from T where A = ? or B = ?",
         {u"x"},
         {0, 0}},
        {u"select ':NOT' from T where A = :P", "select ':NOT' from T where A = ?", {u"P"}, {0}},
        {u"select 'it''s :NOT' from T", "select 'it''s :NOT' from T", {}, {}},
        {u"select \"A:NOT\" from T", "select \"A:NOT\" from T", {}, {}},
        {u"select 1 -- :NOT\nfrom T where A = :P",
         "select 1 -- :NOT\nfrom T where A = ?",
         {u"P"},
         {0}},
        {u"select /* :NOT */ 1 from T", "select /* :NOT */ 1 from T", {}, {}},
        {u"select q'{:NOT}' from T", "select q'{:NOT}' from T", {}, {}},
        // An unnamed marker is a parameter of its own.
        {u"insert into T values (?, :A, ?)",
         "insert into T values (?, ?, ?)",
         {u"", u"A", u""},
         {0, 1, 2}},
        {u"select :1, :a_b$2 from T", "select ?, ? from T", {u"1", u"a_b$2"}, {0, 1}},
        // A colon not followed by a name stays.
        {u"select ': ' || x from T where y = :", "select ': ' || x from T where y = :", {}, {}},
        {u"select '\u00e9' from T where A = :P",
         "select '\xC3\xA9' from T where A = ?",
         {u"P"},
         {0}},
    };
    for (const auto& c : cases) {
        const data::TranslatedSql t = data::translateParams(c.text);
        EXPECT_EQ(t.sql, c.sql);
        EXPECT_EQ(t.names, c.names) << t.sql;
        EXPECT_EQ(t.markers, c.markers) << t.sql;
    }
}

TEST(SplitSqlScript, SplitsAtSemicolonsOutsideQuotesAndComments) {
    const std::u16string script = u"-- heading; not a statement\n"
                                  u"create table T (A varchar(5));\n"
                                  u"insert into T values ('a;b');\n"
                                  u"/* a; comment */ insert into \"T\" values ('c''d;');\n"
                                  u"  ;  ;\n"
                                  u"select 1 from rdb$database";
    // The separators and the white space around statements are dropped, and a comment stays with
    // the statement it precedes. The blank pieces in ";  ;" give no statement.
    const std::vector<std::u16string> expected = {
        u"-- heading; not a statement\ncreate table T (A varchar(5))",
        u"insert into T values ('a;b')",
        u"/* a; comment */ insert into \"T\" values ('c''d;')",
        u"select 1 from rdb$database",
    };
    EXPECT_EQ(data::splitSqlScript(script), expected);
    // A piece holding nothing but comments is no statement either.
    EXPECT_TRUE(data::splitSqlScript(u"-- only a comment;\n/* and; another */").empty());
}

// The character after q' decides what closes the literal: an opening bracket needs its partner and
// a quote, another character needs itself and a quote. The quote in "it's" therefore ends nothing.
TEST(SplitSqlScript, ASemicolonOrQuoteInsideADelimitedLiteralIsText) {
    const std::u16string script = u"insert into T values (q'{it's; here}');\n"
                                  u"insert into T values (Q'!a;b!');\n"
                                  u"select 1 from rdb$database";
    const std::vector<std::u16string> expected = {
        u"insert into T values (q'{it's; here}')",
        u"insert into T values (Q'!a;b!')",
        u"select 1 from rdb$database",
    };
    EXPECT_EQ(data::splitSqlScript(script), expected);
}

struct SpanCase {
    std::u16string text;
    // Index at which the span starts.
    size_t at;
    data::SqlSpanKind kind;
    // Index just past the span: 'a''b' takes six characters from 0, so its end is 6. An unclosed
    // span ends with the text, and a line comment ends before its line break.
    size_t end;
};

TEST(SqlSpanAt, QuotesLiteralsAndCommentsEndWhereTheirCloserIs) {
    using K = data::SqlSpanKind;
    const std::vector<SpanCase> cases = {
        {u"'a''b' x", 0, K::Quoted, 6},
        {u"\"A\"\"B\" x", 0, K::Quoted, 6},
        {u"'open", 0, K::Quoted, 5},
        {u"q'(a)' x", 0, K::Quoted, 6},
        {u"q'[a']' x", 0, K::Quoted, 7},
        {u"q'<a>' x", 0, K::Quoted, 6},
        {u"Q'!a'b!' x", 0, K::Quoted, 8},
        {u"q'{open", 0, K::Quoted, 7},
        // Within a name, q' is the name's last letter followed by a quoted text.
        {u"aq'b' x", 1, K::Code, 2},
        {u"q", 0, K::Code, 1},
        {u"-- c\nx", 0, K::Comment, 4},
        {u"-- c", 0, K::Comment, 4},
        {u"/* c */x", 0, K::Comment, 7},
        {u"/* open", 0, K::Comment, 7},
        {u"- 1", 0, K::Code, 1},
        {u"a / b", 2, K::Code, 3},
    };
    for (const auto& c : cases) {
        const data::SqlSpan span = data::sqlSpanAt(c.text, c.at);
        // Narrowing each character is enough for a label, as the cases hold ASCII.
        const std::string shown(c.text.begin(), c.text.end());
        EXPECT_EQ(span.kind, c.kind) << shown;
        EXPECT_EQ(span.end, c.end) << shown;
    }
}

} // namespace
