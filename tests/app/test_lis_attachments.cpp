// The attachment of a study's LIS message as the window makes it: the curve as "Графики" draws that
// one study (PNG), its printed report (PDF), nothing for a study that is gone.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <string>

#include "app/lis_attachments.h"
#include "app/pages/stored_chart_page.h"
#include "db/patients.h"
#include "db/studies.h"
#include "page_context.h"
#include "reports/stored_report.h"

namespace torvel::app {
namespace {

using testing::PageContext;

qint64 lisAttachmentStudy(const db::Database& database) {
    db::Patient p;
    p.F = QStringLiteral("Вложенова");
    p.I = QStringLiteral("Ольга");
    db::Study s;
    s.NN = db::PatientRepository(database).insert(p);
    s.DATAI = QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30));
    QByteArray blob;
    for (int k = 0; k < 600; ++k) {
        const int v = 300 + k;
        blob.append(static_cast<char>(v & 0xFF)).append(static_cast<char>(v >> 8));
    }
    s.LABDATA = blob;
    s.D[0] = 300;
    s.D[1] = 650;
    s.D[2] = 2.5;
    return db::StudyRepository(database).insert(s);
}

std::string lisAttachmentText(const lis::LisAttachment& a, std::size_t n) {
    return std::string(a.bytes.begin(),
                       a.bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, a.bytes.size())));
}

TEST(LisAttachments, TheCurveIsThePictureGraphicsDrawsOfThatStudy) {
    PageContext pc;
    const qint64 study = lisAttachmentStudy(*pc.database);
    const auto curve = lisAttachmentMaker(*pc.database, pc.settings)(study, LisSettings::Attachment::Curve);
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->mimeType, "image/png");
    EXPECT_EQ(lisAttachmentText(*curve, 8), "\x89PNG\r\n\x1a\n");
    QImage png;
    ASSERT_TRUE(png.loadFromData(curve->bytes.data(), static_cast<int>(curve->bytes.size()), "PNG"));
    EXPECT_EQ(png.size(), QSize(reports::kChartPictureWidth, reports::kChartPictureHeight));

    // The same study shown on "Графики" gives the report the same picture.
    StoredChartPage page(pc.context);
    pc.shown.show(study);
    const QImage shown = page.report().chart;
    EXPECT_TRUE(png.convertToFormat(QImage::Format_ARGB32) == shown.convertToFormat(QImage::Format_ARGB32));
}

TEST(LisAttachments, TheReportIsAPdfAndAStudyThatIsGoneHasNone) {
    PageContext pc;
    const qint64 study = lisAttachmentStudy(*pc.database);
    const auto maker = lisAttachmentMaker(*pc.database, pc.settings);
    const auto report = maker(study, LisSettings::Attachment::Report);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->mimeType, "application/pdf");
    EXPECT_EQ(lisAttachmentText(*report, 5), "%PDF-");
    EXPECT_GT(report->bytes.size(), 1000u);
    EXPECT_NE(lisAttachmentText(*report, report->bytes.size()).find("%%EOF"), std::string::npos);

    EXPECT_FALSE(maker(study, LisSettings::Attachment::None));
    db::StudyRepository(*pc.database).remove(study);
    EXPECT_FALSE(maker(study, LisSettings::Attachment::Curve));
    EXPECT_FALSE(maker(study, LisSettings::Attachment::Report));
}

}  // namespace
}  // namespace torvel::app
