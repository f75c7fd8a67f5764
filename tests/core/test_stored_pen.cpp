#include <gtest/gtest.h>

#include "core/stored_pen.h"

namespace torvel {
namespace {

TEST(StoredPen, ColourValueHasRedInTheLowByte) {
    struct Case {
        unsigned rgb;
        long long value;
    };
    for (const Case c : {Case{0xFF0000, 0x0000FF}, Case{0x00FF00, 0x00FF00}, Case{0x0000A0, 0xA00000},
                         Case{0xFF0000A0, 0xA00000}, Case{0x123456, 0x563412}}) {
        EXPECT_EQ(colourValueOfRgb(c.rgb), c.value) << std::hex << c.rgb;
    }
}

TEST(StoredPen, SettingsKeepTheSeriesPen) {
    ConfSettings conf;
    const StoredPen pen{2, 0x008000, 4};
    setSettingsStoredPen(conf, "Chart_1", "Series1", pen);
    EXPECT_EQ(conf.value("Chart_1", "Series1_Pen_Width"), 2);
    EXPECT_EQ(conf.value("Chart_1", "Series1_Pen_Color"), 0x008000);
    EXPECT_EQ(conf.value("Chart_1", "Series1_Pen_Style"), 4);
    const StoredPen back = settingsStoredPen(conf, "Chart_1", "Series1");
    EXPECT_EQ(back.width, pen.width);
    EXPECT_EQ(back.colour, pen.colour);
    EXPECT_EQ(back.style, pen.style);
}

}  // namespace
}  // namespace torvel
