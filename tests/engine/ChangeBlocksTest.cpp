#include "engine/ChangeBlocks.h"

#include "platform/TextConv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

// A change block's text and its parameter positions come from one layout: whatever the layout
// declares, the parameter at a position is the one declared there in the text.
namespace {

using engine::detail::BlockLayout;

// The declarations of the block's parameter list, in order ("name type").
std::vector<std::u16string> declarations(const std::u16string& text) {
    const std::u16string open = u"execute block (";
    const std::u16string marker = u" = ?";
    EXPECT_EQ(text.rfind(open, 0), 0u);
    const std::size_t end = text.find(marker + u")");
    std::vector<std::u16string> result;
    for (std::size_t at = open.size(); at <= end;) {
        const std::size_t next = text.find(marker, at);
        result.push_back(text.substr(at, next - at));
        at = next + marker.size() + 2; // past ", "
    }
    return result;
}

std::u16string numbered(std::u16string name, int slot) {
    name.replace(name.find(u"{i}"), 3, platform::fromUtf8(std::to_string(slot)));
    return name;
}

TEST(ChangeBlocks, EachParameterSitsWhereItsPositionSays) {
    const BlockLayout layout({{u"n", u"integer"}, {u"tag", u"varchar(5)"}},
                             {{u"x{i}", u"integer"},
                              {u"y{i}", u"char(8) character set octets"},
                              {u"z{i}", u"numeric(9, 2)"}},
                             3, u" returns (r integer)", u"x = :x{i};\n", u"r = 0;\n");
    const std::vector<std::u16string> declared = declarations(layout.text());
    ASSERT_EQ(static_cast<int>(declared.size()), layout.parameterCount());
    EXPECT_EQ(layout.parameterCount(), 2 + 3 * 3);
    EXPECT_EQ(std::count(layout.text().begin(), layout.text().end(), u'?'),
              layout.parameterCount());

    EXPECT_EQ(declared[static_cast<std::size_t>(layout.position(u"n"))], u"n integer");
    EXPECT_EQ(declared[static_cast<std::size_t>(layout.position(u"tag"))], u"tag varchar(5)");
    std::vector<int> seen;
    for (int slot = 0; slot < layout.slotCount(); ++slot)
        for (const auto& param : layout.perSlot()) {
            const int at = layout.position(param.name, slot);
            seen.push_back(at);
            EXPECT_EQ(declared[static_cast<std::size_t>(at)],
                      numbered(std::u16string(param.name), slot + 1) + u" " +
                          std::u16string(param.type))
                << "slot " << slot;
        }
    // Every position after the leading ones is one slot's parameter, none twice.
    std::sort(seen.begin(), seen.end());
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], static_cast<int>(i) + 2);

    // The body: one copy of the change per slot, numbered from 1, then the ending.
    EXPECT_NE(layout.text().find(u" returns (r integer)\nas\nbegin\n"
                                 u"x = :x1;\nx = :x2;\nx = :x3;\nr = 0;\nend"),
              std::u16string::npos);
}

TEST(ChangeBlocks, AParameterTheLayoutDoesNotDeclareIsAProgrammingError) {
    const BlockLayout layout({{u"n", u"integer"}}, {{u"k{i}", u"smallint"}}, 2, u"", u"", u"");
    EXPECT_THROW(layout.position(u"k{i}"), std::logic_error); // a slot's, asked as leading
    EXPECT_THROW(layout.position(u"n", 0), std::logic_error); // a leading one, asked in a slot
    EXPECT_THROW(layout.position(u"m"), std::logic_error);
    EXPECT_THROW(layout.position(u"k{i}", 2), std::logic_error); // past the last slot
    EXPECT_THROW(layout.position(u"k{i}", -1), std::logic_error);
    EXPECT_EQ(layout.position(u"k{i}", 1), 2);
}

} // namespace
