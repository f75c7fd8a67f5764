// torvel-cli ports: the serial devices present and the device each port number maps to,
// so that a laboratory can see which one is the analyser.
#include <QFileInfo>
#include <QSerialPortInfo>

#include <iostream>

#include "cli_common.h"
#include "commands.h"
#include "core/device_settings.h"
#include "core/text_escape.h"
#include "device/io/port_paths.h"

namespace torvel::cli {

namespace {

std::string hex4(quint16 v) {
    return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toStdString();
}

}  // namespace

int runPorts(ArgList args) {
    const auto folder = takeProgramFolder(args);
    std::vector<std::string> rest;
    if (!onlyPositionals(args, 0, "torvel-cli ports [--home ПАПКА]", rest)) {
        return kExitUsage;
    }
    const auto ports = QSerialPortInfo::availablePorts();
    if (ports.isEmpty()) {
        std::cout << "Последовательные устройства не найдены\n";
    } else {
        std::cout << "Устройство\tОписание\tИзготовитель\tUSB\tСерийный номер\n";
    }
    for (const auto& p : ports) {
        const std::string usb = p.hasVendorIdentifier() && p.hasProductIdentifier()
                                    ? hex4(p.vendorIdentifier()) + ":" + hex4(p.productIdentifier())
                                    : "";
        std::cout << p.systemLocation().toStdString() << "\t" << printableText(p.description().toStdString())
                  << "\t" << printableText(p.manufacturer().toStdString()) << "\t" << usb << "\t"
                  << printableText(p.serialNumber().toStdString()) << "\n";
    }
    const auto settings = readConfSettings(folder);
    std::cout << "\nНомера портов программы:\n";
    for (int n = 1; n <= 9; ++n) {
        const QString path = device::io::serialDevicePath(n, QString::fromStdString(settings.devicePort(n)));
        const bool present = QFileInfo::exists(path);
        std::cout << "COM" << n << "\t" << path.toStdString() << (present ? "" : "\t(нет устройства)")
                  << "\n";
    }
    return kExitOk;
}

}  // namespace torvel::cli
