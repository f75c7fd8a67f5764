#include "sim_options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/curve_file.h"

namespace torvel::sim {

const char* const kUsage =
    "torvel-sim: a simulated analyser.\n"
    "  --pty PATH            serve on a pseudo-terminal, with a symlink at PATH\n"
    "  --tcp HOST:PORT       serve on a TCP port (127.0.0.1 only)\n"
    "  --log FILE            log every received frame (time ms, text, CRC, served value)\n"
    "  --mode study|setup    answer \"Send\" from the clotting curve (default; the sensor model while\n"
    "                        a set-up runs) or always from the sensor model\n"
    "  --curve worked|noisy|FILE   the clotting curve (one sample per 6 s; default worked)\n"
    "  --start-delay SEC     needle up this long after the first \"Send\" (default 5)\n"
    "  --up-value N          signal while the needle is up (default 0)\n"
    "  --resonance F         resonance frequency of the sensor (default 2950)\n"
    "  --r1 N --freq F       initial R1 and frequency (default 200, 2900)\n"
    "  --water-after SEC     sensor in water this long after the start\n"
    "  --water-flag FILE     sensor in water while FILE exists\n"
    "                        (without either: in water when the set-up asks for it)\n"
    "  --drop FRACTION       leave out this fraction of replies\n"
    "  --corrupt FRACTION    break the CRC of this fraction of replies\n"
    "  --delay MS            send every reply this late\n"
    "  --split               write every reply in two parts (--split-gap MS apart, default 60)\n"
    "  --silent-after N      answer nothing after N requests\n"
    "  --close-after N       close each TCP connection after N received frames (0: as soon as it is\n"
    "                        accepted)\n"
    "  --seed N              seed of the random faults and the noisy curve\n";

namespace {

bool number(const std::string& s, double& out) {
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    // NaN would pass every range check below.
    return !s.empty() && end == s.c_str() + s.size() && std::isfinite(out);
}

}  // namespace

std::optional<Options> parseOptions(int argc, char** argv, std::string& error) {
    Options o;
    o.analyser.curve = device::workedCurve();
    std::string curve = "worked";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) {
                error = "У параметра " + a + " нет значения";
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        const auto numeric = [&](double lo, double hi) -> std::optional<double> {
            const auto v = value();
            double d = 0;
            if (!v) {
                return std::nullopt;
            }
            if (!number(*v, d) || d < lo || d > hi) {
                error = "Неверное значение " + a + ": " + *v;
                return std::nullopt;
            }
            return d;
        };
        std::optional<double> d;
        if (a == "--pty") {
            o.ptyLink = value();
        } else if (a == "--tcp") {
            const auto v = value();
            const auto colon = v ? v->rfind(':') : std::string::npos;
            double port = 0;
            if (colon == std::string::npos || !number(v->substr(colon + 1), port) || port < 1 ||
                port > 65535) {
                error = "--tcp ждёт HOST:PORT";
                return std::nullopt;
            }
            o.tcpHost = v->substr(0, colon);
            o.tcpPort = static_cast<int>(port);
        } else if (a == "--log") {
            o.logFile = value();
        } else if (a == "--mode") {
            const auto v = value();
            if (v != "study" && v != "setup") {
                error = "--mode study или setup";
                return std::nullopt;
            }
            o.analyser.sensorMode = *v == "setup";
        } else if (a == "--curve") {
            const auto v = value();
            if (!v) {
                return std::nullopt;
            }
            curve = *v;
        } else if (a == "--start-delay" && (d = numeric(0, 86400))) {
            o.analyser.startDelay = device::Millis(static_cast<long>(*d * 1000));
        } else if (a == "--up-value" && (d = numeric(0, 65535))) {
            o.analyser.needleUpValue = static_cast<std::uint16_t>(*d);
        } else if (a == "--resonance" && (d = numeric(1, 999999))) {
            o.analyser.sensor.resonance = static_cast<int>(*d);
        } else if (a == "--r1" && (d = numeric(0, 255))) {
            o.analyser.r1 = static_cast<int>(*d);
        } else if (a == "--freq" && (d = numeric(0, 999999))) {
            o.analyser.frequency = static_cast<int>(*d);
        } else if (a == "--water-after" && (d = numeric(0, 1e9))) {
            o.waterAfterSeconds = *d;
        } else if (a == "--water-flag") {
            o.waterFlag = value();
        } else if (a == "--drop" && (d = numeric(0, 1))) {
            o.analyser.faults.dropFraction = *d;
        } else if (a == "--corrupt" && (d = numeric(0, 1))) {
            o.analyser.faults.corruptFraction = *d;
        } else if (a == "--delay" && (d = numeric(0, 600000))) {
            o.analyser.faults.delay = device::Millis(static_cast<long>(*d));
        } else if (a == "--split") {
            o.analyser.faults.split = true;
        } else if (a == "--split-gap" && (d = numeric(0, 10000))) {
            o.splitGap = device::Millis(static_cast<long>(*d));
        } else if (a == "--silent-after" && (d = numeric(0, 1e12))) {
            o.analyser.faults.silentAfter = static_cast<long>(*d);
        } else if (a == "--close-after" && (d = numeric(0, 1e12))) {
            o.closeAfter = static_cast<long>(*d);
        } else if (a == "--seed" && (d = numeric(0, 4294967295.0))) {
            o.analyser.seed = static_cast<std::uint32_t>(*d);
        } else {
            if (error.empty()) {
                error = "Неизвестный параметр: " + a;
            }
            return std::nullopt;
        }
        if (!error.empty()) {
            return std::nullopt;
        }
    }
    o.analyser.waterWhenAsked = !o.waterAfterSeconds && !o.waterFlag;
    if (curve == "noisy") {
        o.analyser.curve = device::noisyCurve(o.analyser.seed);
    } else if (curve != "worked") {
        const auto read = readCurveFile(curve);
        if (!read.error.empty() || read.curve.samples.empty()) {
            error = read.error.empty() ? "В файле кривой нет отсчётов: " + curve : read.error;
            return std::nullopt;
        }
        o.analyser.curve = read.curve.samples;
    }
    if (!o.ptyLink && !o.tcpHost) {
        error = "Нужно указать --pty PATH и/или --tcp HOST:PORT";
        return std::nullopt;
    }
    return o;
}

}  // namespace torvel::sim
