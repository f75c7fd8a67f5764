#include "core/device_settings.h"

namespace torvel {

namespace {

struct ZakKey {
    const char* key;
    int ZakSettings::*member;
    int max;
};

constexpr ZakKey kZakKeys[] = {
    {"EdR", &ZakSettings::EdR, 255},         {"EdF", &ZakSettings::EdF, 9999999},
    {"EdR13", &ZakSettings::EdR13, 255},     {"EdR_2", &ZakSettings::EdR_2, 255},
    {"EdF_2", &ZakSettings::EdF_2, 9999999},
};

constexpr const char* kTools = "tools";

}  // namespace

ZakSettings readZak(const IniFile* file, std::vector<std::string>* notices) {
    ZakSettings z;
    const auto notice = [&](const std::string& text) {
        if (notices != nullptr) {
            notices->push_back(text);
        }
    };
    if (file == nullptr) {
        notice("Файл Zak.ini не найден, установлены начальные значения");
        return z;
    }
    for (const auto& k : kZakKeys) {
        if (!file->value(kTools, k.key)) {
            notice(std::string("Zak.ini: нет значения ") + k.key + ", принято " +
                   std::to_string(z.*(k.member)));
            continue;
        }
        bool malformed = false;
        const int v = file->readInteger(kTools, k.key, z.*(k.member), &malformed);
        if (malformed || v < 0 || v > k.max) {
            notice(std::string("Zak.ini: неверное значение ") + k.key + ", принято " +
                   std::to_string(z.*(k.member)));
            continue;
        }
        z.*(k.member) = v;
    }
    // Analysers past the first two: both of their keys, or neither (then they start from their kind's).
    for (int n = 3; n <= 8; ++n) {
        const std::string digit = "_" + std::to_string(n);
        const auto r = file->value(kTools, "EdR" + digit);
        const auto f = file->value(kTools, "EdF" + digit);
        if (!r || !f) {
            continue;
        }
        bool badR = false;
        bool badF = false;
        const int vr = file->readInteger(kTools, "EdR" + digit, 0, &badR);
        const int vf = file->readInteger(kTools, "EdF" + digit, 0, &badF);
        if (badR || badF || vr < 0 || vr > 255 || vf < 0 || vf > 9999999) {
            notice("Zak.ini: неверное значение EdR" + digit + " или EdF" + digit + ", не принято");
            continue;
        }
        z.own[n] = {vr, vf};
    }
    return z;
}

void writeZak(IniFile& file, const ZakSettings& z) {
    for (const auto& k : kZakKeys) {
        file.setInteger(kTools, k.key, z.*(k.member));
    }
    for (const auto& [n, values] : z.own) {
        file.setInteger(kTools, "EdR_" + std::to_string(n), values.R);
        file.setInteger(kTools, "EdF_" + std::to_string(n), values.F);
    }
}

WifiSettings readWifi(const IniFile* file) {
    WifiSettings w;
    if (file == nullptr) {
        return w;
    }
    w.address = file->value("Connect", "IP").value_or(w.address);
    w.port = file->value("Connect", "Port").value_or(w.port);
    w.message = file->value("Message", "Text").value_or(w.message);
    w.addCrc = file->readInteger("Message", "Add_CRC", w.addCrc ? 1 : 0) != 0;
    return w;
}

void writeWifi(IniFile& file, const WifiSettings& w) {
    file.setValue("Connect", "IP", w.address);
    file.setValue("Connect", "Port", w.port);
    file.setValue("Message", "Text", w.message);
    file.setInteger("Message", "Add_CRC", w.addCrc ? 1 : 0);
}

std::string devicePortSetting(const IniFile* conf, int number) {
    return conf != nullptr ? conf->value("Com_Port", "Device_Port_" + std::to_string(number)).value_or("")
                           : "";
}

}  // namespace torvel
