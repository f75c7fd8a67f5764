// "Графики" as the window shows it (offscreen, 1366 × 680): redrawing the chart
// with 50 stored curves of 901 points and their labels, showing one study from
// the list, and the PDF report of 50 studies.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include "app/pages/stored_chart_page.h"
#include "bench/bench_context.h"
#include "core/indicators.h"
#include "db/database.h"
#include "db/patients.h"
#include "db/studies.h"
#include "device/analyser_model.h"
#include "reports/stored_report.h"
#include "session/link_hub.h"

namespace {

using namespace torvel;

// Fifty studies of 901 samples with the indicators of a stored pass, shown on the page.
struct Shown : bench::PageContext {
    Shown() {
        db::Patient p;
        p.F = QStringLiteral("Замерова");
        p.I = QStringLiteral("Ирина");
        p.NN = db::PatientRepository(*database).insert(p);
        patient.set(p);
        for (int s = 0; s < 50; ++s) {
            const auto curve = device::noisyCurve(static_cast<std::uint32_t>(s + 1));
            DecodedCurve decoded;
            decoded.samples.assign(curve.begin(), curve.begin() + 901);
            CurveBuffers buffers;
            fillRecalcBuffers(decoded, buffers);
            IndicatorEngine engine([] { return IndicatorSettings{}; });
            IndicatorCells cells;
            engine.setStoredDisplay(&cells);
            engine.SalcBasePokaz(buffers);
            db::Study st;
            st.NN = p.NN;
            st.DATAI = QDateTime(QDate(2026, 1, 1 + s % 28), QTime(9, s));
            const Blob blob = encodeCurve(decoded.samples);
            st.LABDATA =
                QByteArray(reinterpret_cast<const char*>(blob.data()), static_cast<qsizetype>(blob.size()));
            st.D = fieldsToStore(engine.state(), cells);
            ids << db::StudyRepository(*database).insert(st);
        }
        page = std::make_unique<app::StoredChartPage>(context);
        page->resize(1366, 680);
        page->show();
        QApplication::processEvents();
    }

    QList<qint64> ids;
    std::unique_ptr<app::StoredChartPage> page;
};

void BM_RedrawFiftyCurvesWithLabels(benchmark::State& state) {
    Shown s;
    s.shown.show(s.ids.front());
    s.shown.add(s.ids.mid(1));
    for (auto _ : state) {
        s.page->chart()->replotNow();
    }
    state.counters["curves"] = s.page->shownStudies();
}
BENCHMARK(BM_RedrawFiftyCurvesWithLabels)->Unit(benchmark::kMillisecond)->Iterations(50);

// "Отобразить график": the study read, drawn with its points, the grid filled, the chart repainted.
void BM_ShowOneStudyFromTheList(benchmark::State& state) {
    Shown s;
    int i = 0;
    for (auto _ : state) {
        s.shown.show(s.ids[i++ % s.ids.size()]);
        s.page->chart()->replotNow();
    }
}
BENCHMARK(BM_ShowOneStudyFromTheList)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_PdfReportOfFiftyStudies(benchmark::State& state) {
    Shown s;
    s.shown.show(s.ids.front());
    s.shown.add(s.ids.mid(1));
    const std::filesystem::path file = s.dir.filePath(QStringLiteral("report.pdf")).toStdString();
    for (auto _ : state) {
        std::string error;
        if (!reports::writeReportPdf(s.page->report(), file, &error)) {
            state.SkipWithError(error.c_str());
        }
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
}
BENCHMARK(BM_PdfReportOfFiftyStudies)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
