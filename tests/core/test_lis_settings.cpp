#include <gtest/gtest.h>

#include "core/ini_file.h"
#include "core/lis_settings.h"

namespace torvel {
namespace {

TEST(LisSettings, RoundTripsEveryFieldThroughTheFile) {
    LisSettings s;
    s.enabled = true;
    s.protocol = LisSettings::Protocol::Astm;
    s.host = "lis.example.org";
    s.port = 5000;
    s.serialDevice = "/dev/ttyUSB3";
    s.persistent = false;
    s.replySeconds = 30;
    s.autoSend = false;
    s.attachment = LisSettings::Attachment::Report;
    s.charset = LisSettings::Charset::Windows1251;
    s.retryCeilingSeconds = 3600;
    s.facility = "Гематология";
    s.receivingApplication = "LAB";
    s.receivingFacility = "Больница №1";
    IniFile file;
    writeLisSettings(file, s);
    const auto again = IniFile::decode(file.text());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(readLisSettings(*again), s);
}

TEST(LisSettings, MissingOrBadValuesKeepTheirDefaultsAndNumbersStayInRange) {
    EXPECT_EQ(readLisSettings(IniFile{}), LisSettings{});
    const auto file = IniFile::decode(
        "[LIS]\nEnabled=1\nProtocol=FTP\nPort=99999\nReply_Seconds=0\nAttach=Movie\nCharset=KOI8\n"
        "Retry_Ceiling_Seconds=abc\n");
    ASSERT_TRUE(file.has_value());
    const auto s = readLisSettings(*file);
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.protocol, LisSettings::Protocol::Hl7);
    EXPECT_EQ(s.port, 65535);
    EXPECT_EQ(s.replySeconds, 1);
    EXPECT_EQ(s.attachment, LisSettings::Attachment::None);
    EXPECT_EQ(s.charset, LisSettings::Charset::Utf8);
    EXPECT_EQ(s.retryCeilingSeconds, LisSettings{}.retryCeilingSeconds);
}

}  // namespace
}  // namespace torvel
