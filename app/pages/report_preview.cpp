#include "app/pages/report_preview.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLayout>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>

namespace torvel::app {

void previewReport(const reports::ReportInput& input, const QString& title, const QString& document,
                   QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(document);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(title);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&input](QPrinter* p) { reports::printReport(input, *p); });
    // The window's size: a dialog left to size itself opens as a strip with its pages at a few per cent.
    if (parent != nullptr) {
        preview.setGeometry(parent->window()->geometry());
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &preview);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, &preview, &QDialog::reject);
    preview.layout()->addWidget(buttons);
    // The pages as wide as the window, through the dialog's own action so that its toolbar shows it.
    if (auto* fit = preview.findChild<QAction*>(QStringLiteral("fitWidthAction"))) {
        fit->trigger();
    } else if (auto* pages = preview.findChild<QPrintPreviewWidget*>()) {
        pages->fitToWidth();
    }
    preview.exec();
}

QImage reportPicture(charts::ChartView& chart, const QString& title) {
    const QString own = chart.title();
    chart.setTitle(title);
    QImage picture = chart.render(
        QSize(reports::kChartPictureWidth, reports::kChartPictureHeight) / reports::kChartPictureScale,
        reports::kChartPictureScale);
    chart.setTitle(own);
    return picture;
}

}  // namespace torvel::app
