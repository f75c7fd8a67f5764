#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/calc_settings.h"
#include "core/cp1251.h"
#include "core/ini_file.h"

namespace torvel {
namespace {

const std::filesystem::path kFixtures = TORVEL_FIXTURES "/ini";

TEST(Cp1251, RoundTripsRussianTextAndRefusesWhatItCannotHold) {
    const std::string utf8 = "Ёлкина щётка №5 «да»";
    const auto bytes = utf8ToCp1251(utf8);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), 20u);
    EXPECT_EQ(cp1251ToUtf8(*bytes), utf8);
    EXPECT_EQ(static_cast<unsigned char>((*bytes)[0]), 0xA8);  // Ё
    EXPECT_FALSE(utf8ToCp1251("日本").has_value());
    EXPECT_FALSE(utf8ToCp1251("\xD0").has_value());  // cut sequence
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));           // overlong
}

TEST(IniFile, ReadsLegacyWindows1251Settings) {
    const auto ini = IniFile::load(kFixtures / "legacy" / "Torvel_Conf.ini");
    ASSERT_TRUE(ini.has_value());
    EXPECT_EQ(ini->readInteger("Com_Port", "Number_Port_1", 0), 4);
    EXPECT_EQ(ini->readInteger("com_port", "number_port_2", 0), 5);  // case does not matter
    EXPECT_EQ(ini->value("Примечание", "Автор"), "Лаборатория гемостаза");

    std::vector<std::string> notices;
    const auto s = readIndicatorSettings(&*ini, &notices);
    EXPECT_EQ(s.slopeRatioPercent, 45);
    EXPECT_EQ(s.maRule, 1);
    EXPECT_TRUE(notices.empty());
}

TEST(IniFile, RewriteKeepsForeignSectionsAndKeys) {
    auto ini = IniFile::load(kFixtures / "legacy" / "Torvel_Conf.ini");
    ASSERT_TRUE(ini.has_value());
    IndicatorSettings s;
    s.a2Step = 120;
    writeIndicatorSettings(*ini, s);
    ini->setInteger("Новая", "Ключ", 7);
    const auto file =
        std::filesystem::temp_directory_path() / ("torvel-ini-" + std::to_string(::getpid()) + ".ini");
    ASSERT_TRUE(ini->save(file));
    const auto back = IniFile::load(file);
    std::filesystem::remove(file);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->value("Примечание", "Автор"), "Лаборатория гемостаза");
    EXPECT_EQ(back->readInteger("Algoritm", "Calc_A2", 0), 120);
    EXPECT_EQ(back->readInteger("Calc_Param", "Level_Tg", 0), 50);
    EXPECT_EQ(back->readInteger("Chart_1", "Color_DotSeries1", 0), 16711680);
    EXPECT_EQ(back->readInteger("Новая", "Ключ", 0), 7);
    EXPECT_EQ(back->text(), ini->text());
}

TEST(IniFile, MalformedSettingsFallBackWithNotices) {
    const auto ini = IniFile::load(kFixtures / "malformed" / "Torvel_Conf.ini");
    ASSERT_TRUE(ini.has_value());
    bool malformed = false;
    EXPECT_EQ(ini->readInteger("Time", "Time_Issl_1", 70, &malformed),
              900);  // a number; its range is the reader's
    std::vector<std::string> notices;
    const auto s = readIndicatorSettings(&*ini, &notices);
    EXPECT_EQ(s.slopeRatioPercent, 30);  // 0 is outside 1..99: the with-file default
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("Level_Tg"), std::string::npos);
}

TEST(IniFile, ValuesAndMissingKeys) {
    const auto ini = IniFile::parse("a=1\n[S]\n x = 12 \nbad=12x\n;c=3\n=orphan\n[T]\nk=\n");
    bool malformed = false;
    EXPECT_EQ(ini.readInteger("S", "x", 0, &malformed), 12);
    EXPECT_FALSE(malformed);
    EXPECT_EQ(ini.readInteger("S", "bad", 5, &malformed), 5);
    EXPECT_TRUE(malformed);
    EXPECT_EQ(ini.readInteger("S", "c", 9), 9);  // a comment is no key
    // Settings hold whole numbers: no infinity, NaN or exponent passes.
    for (const char* text : {"inf", "-inf", "1e400", "nan", "NaN", "1e308"}) {
        const auto odd = IniFile::parse(std::string("[S]\nv=") + text + "\n");
        malformed = false;
        EXPECT_EQ(odd.readInteger("S", "v", 7, &malformed), 7) << text;
        EXPECT_TRUE(malformed) << text;
    }
    EXPECT_EQ(ini.value("T", "k"), "");
    EXPECT_FALSE(ini.value("U", "k").has_value());
    EXPECT_EQ(readIndicatorSettings(nullptr, nullptr), IndicatorSettings{});
    IniFile empty;
    EXPECT_EQ(readIndicatorSettings(&empty, nullptr).slopeRatioPercent, 30);
}

}  // namespace
}  // namespace torvel

#include "core/names_table.h"

namespace torvel {
namespace {

TEST(NamesTable, BuiltInLegacyFileAndRoundTrip) {
    NamesTable t;
    EXPECT_EQ(t.row(4), (NameRow{"Интенсивность контактной фазы коагуляции", "ИКК", "0.00"}));
    EXPECT_EQ(t.row(5), (NameRow{"", "A2", ""}));
    EXPECT_EQ(t.row(19), (NameRow{"", "T6", "0.0 мин"}));
    EXPECT_EQ(t.row(20).format, "0.00 %");

    const auto legacy = IniFile::load(kFixtures / "legacy" / "Torvel_Alias_Names.ini");
    ASSERT_TRUE(legacy.has_value());
    t.read(*legacy);
    EXPECT_EQ(t.row(5).name, "Амплитуда константы тромбина");
    EXPECT_EQ(t.row(19).name, "Время через 10 минут после T5");
    EXPECT_EQ(t.row(10).designation, "ИКД*");
    EXPECT_EQ(t.row(7).format, "0.0");
    EXPECT_EQ(t.row(1), NamesTable::builtIn()[0]);

    IniFile out;
    t.write(out);
    NamesTable back;
    back.read(IniFile::parse(out.text()));
    EXPECT_EQ(back, t);
    NamesTable empty;
    empty.read(IniFile{});  // every key missing: the built-in texts
    EXPECT_EQ(empty, NamesTable{});
}

TEST(DisplayFormat, PatternsOfTheNamesTable) {
    struct Case {
        double v;
        const char* pattern;
        const char* text;
    };
    for (const auto& c : {Case{16.6, "0.0 мин", "16,6 мин"}, Case{33.3333, "0.00", "33,33"},
                          Case{5.16015, "0.00 %", "5,16 %"}, Case{1045, "", "1045"},
                          Case{0.125, "0.00", "0,13"}, Case{-0.01, "0.0", "0,0"}, Case{2.5, "0", "3"},
                          Case{7, "0.0 мин", "7,0 мин"}, Case{5, "000", "005"}, Case{-5, "000", "-005"},
                          Case{5.5, "000.0", "005,5"}, Case{1234, "00", "1234"}, Case{0.25, "#.00", "0,25"},
                          Case{-0.001, "000", "000"}, Case{42, "№ 0000", "№ 0042"}}) {
        EXPECT_EQ(formatWithPattern(c.v, c.pattern, ','), c.text) << c.v << " " << c.pattern;
    }
}

}  // namespace
}  // namespace torvel

#include "core/device_settings.h"

namespace torvel {
namespace {

TEST(ZakIni, LegacyMalformedAndMissing) {
    std::vector<std::string> notices;
    const auto legacy = IniFile::load(kFixtures / "legacy" / "Zak.ini");
    ASSERT_TRUE(legacy.has_value());
    EXPECT_EQ(readZak(&*legacy, &notices), (ZakSettings{70, 2795, 240, 30, 3010}));
    EXPECT_TRUE(notices.empty());

    const auto broken = IniFile::load(kFixtures / "malformed" / "Zak.ini");
    ASSERT_TRUE(broken.has_value());
    EXPECT_EQ(readZak(&*broken, &notices), ZakSettings{});  // every value falls back
    EXPECT_EQ(notices.size(), 5u);

    notices.clear();
    EXPECT_EQ(readZak(nullptr, &notices), ZakSettings{});
    EXPECT_EQ(notices.size(), 1u);

    IniFile out;
    writeZak(out, ZakSettings{1, 2, 3, 4, 5});
    EXPECT_EQ(readZak(&out, nullptr), (ZakSettings{1, 2, 3, 4, 5}));
}

TEST(TcpConf, LegacyFileAndDefaults) {
    const auto legacy = IniFile::load(kFixtures / "legacy" / "TCP_Conf.ini");
    ASSERT_TRUE(legacy.has_value());
    EXPECT_EQ(readWifi(&*legacy), (WifiSettings{"192.168.4.1", "10001", "Send", true}));
    EXPECT_EQ(readWifi(nullptr), WifiSettings{});
    IniFile out;
    writeWifi(out, WifiSettings{"127.0.0.1", "7000", "Send", false});
    EXPECT_EQ(readWifi(&out), (WifiSettings{"127.0.0.1", "7000", "Send", false}));
}

}  // namespace
}  // namespace torvel

#include "core/conf_settings.h"

namespace torvel {
namespace {

TEST(ConfSettings, WithoutFileWithFileAndLegacyValues) {
    const ConfSettings none;
    EXPECT_EQ(none.value("Calc_Param", "Level_Tg"), 50);
    EXPECT_EQ(none.value("New_Issl", "Smooth_1"), 1);
    EXPECT_EQ(none.value("Com_Port", "Number_Port_2"), 3);
    EXPECT_EQ(none.value("Chart", "Series1_Pen_Width"), 3);
    EXPECT_EQ(none.value("Chart", "Series2_Pen_Color"), 255);       // #FF0000
    EXPECT_EQ(none.value("Chart", "Series1_Pen_Color"), 16711680);  // #0000FF
    EXPECT_EQ(none.value("Chart_Grafik_Issled", "BottomAxis_Maximum"), 70);

    ConfSettings empty;
    empty.read(IniFile{}, nullptr);  // a file without the keys
    EXPECT_EQ(empty.value("Calc_Param", "Level_Tg"), 30);
    EXPECT_EQ(empty.value("New_Issl", "Smooth_1"), 0);
    EXPECT_EQ(empty.value("Com_Port", "Number_Port_2"), 2);
    EXPECT_EQ(empty.value("Window", "Height"), 600);

    const auto legacy = IniFile::load(kFixtures / "legacy" / "Torvel_Conf.ini");
    ASSERT_TRUE(legacy.has_value());
    ConfSettings s;
    std::vector<std::string> notices;
    s.read(*legacy, &notices);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(s.value("Com_Port", "Number_Port_1"), 4);
    EXPECT_EQ(s.value("Com_Port", "Number_Port_2"), 5);
    EXPECT_EQ(s.value("Time", "Time_Issl_1"), 60);
    EXPECT_EQ(s.value("Calc_Param", "Level_Tg"), 45);
    EXPECT_EQ(s.value("Algoritm", "Calc_MA"), 1);
    EXPECT_EQ(s.value("New_Issl", "Smooth_Level_1"), 12);
    EXPECT_EQ(s.value("Norm", "Age_Group"), 4);
    EXPECT_EQ(s.value("Norm", "Schow_Norm_1"), 1);
}

TEST(ConfSettings, ExitWritesTheWrittenKeysAndKeepsForeignOnes) {
    auto file = IniFile::load(kFixtures / "legacy" / "Torvel_Conf.ini");
    ASSERT_TRUE(file.has_value());
    ConfSettings s;
    s.read(*file, nullptr);
    s.set("Window", "WindowState", 1);
    s.write(*file);
    EXPECT_EQ(file->value("Примечание", "Автор"), "Лаборатория гемостаза");
    EXPECT_EQ(file->readInteger("Window", "WindowState", 0), 1);
    EXPECT_EQ(file->readInteger("Time", "Time_Issl_2", 0), 60);
    EXPECT_EQ(file->readInteger("Chart_1", "BottomAxis_Maximum", 0),
              60);  // read-only keys stay as the file has them
    EXPECT_FALSE(file->value("Chart_2", "Color_DotSeries1").has_value());
    EXPECT_FALSE(file->value("StringGrid_Running_Pokaz_2", "ColWidths_1").has_value());
    EXPECT_EQ(file->readInteger("Chart", "Series50_Pen_Style", 0), 1);

    // A new file gets every written key; reading it back changes nothing.
    IniFile fresh;
    ConfSettings{}.write(fresh);
    ConfSettings back;
    std::vector<std::string> notices;
    back.read(IniFile::parse(fresh.text()), &notices);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(back.value("Calc_Param", "Level_Tg"), 50);
    EXPECT_EQ(back.value("Chart", "Series7_Pen_Color"), ConfSettings{}.value("Chart", "Series7_Pen_Color"));
}

TEST(ConfSettings, MalformedValuesFallBackWithNotices) {
    const auto broken = IniFile::load(kFixtures / "malformed" / "Torvel_Conf.ini");
    ASSERT_TRUE(broken.has_value());
    ConfSettings s;
    std::vector<std::string> notices;
    s.read(*broken, &notices);
    EXPECT_EQ(s.value("Time", "Time_Issl_1"), 70);     // 900 is outside 1..90
    EXPECT_EQ(s.value("Calc_Param", "Level_Tg"), 30);  // 0 is outside 1..99
    EXPECT_EQ(s.value("Window", "Height"), 600);       // the unclosed header leaves no [Window] section
    EXPECT_GE(notices.size(), 2u);
}

}  // namespace
}  // namespace torvel
