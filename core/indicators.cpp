#include "core/indicators.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace torvel {

namespace {

// Every compared or assigned expression is evaluated in x87 extended precision
// (64-bit significand) and rounded to double only when it is assigned to a
// variable. The window constants are the extended values nearest to the
// decimal ones, which decides on which side of a window edge a sample falls.
using ext = long double;
static_assert(sizeof(ext) > sizeof(double) && std::numeric_limits<ext>::digits == 64,
              "the indicator arithmetic needs the x87 80-bit long double");

constexpr ext kTenth = 0.1L;
constexpr ext kA4From = 9.95L;
constexpr ext kA4To = 10.05L;
constexpr ext kA6From = 9.99L;
constexpr ext kA6To = 10.01L;

double toDouble(ext v) {
    return static_cast<double>(v);
}

// Integer part (truncation) of t * 10, the start index of phases 2 and 3.
int startIndex(double t) {
    return static_cast<int>(std::trunc(static_cast<ext>(t) * 10.0L));
}

class Pass {
  public:
    Pass(std::span<const double> t, std::span<const double> v, int last, const IndicatorSettings& s,
         IndicatorState& st, IndicatorDisplay* d)
        : t_(t), v_(v), last_(last), s_(s), st_(st), display_(d) {}

    void run() {
        start();
        phase1();
        phase2();
        phase3();
    }

  private:
    void show(int slot) {
        if (display_ != nullptr) {
            display_->showIndicator(slot, st_.value(slot));
        }
    }
    void show(int a, int b, int c) {
        show(a);
        show(b);
        show(c);
    }

    void start() {
        st_.A0 = v_[0];
        st_.A1 = v_[0];
        A1_Min_ = v_[0];
        st_.A5 = v_[0];
        st_.T1 = T1_Min_ = st_.A2 = st_.T2 = st_.A3 = st_.T3 = st_.A4 = st_.T4 = st_.A6 = st_.T6 = 0;
        st_.T5 = 10.0;
        st_.IKK = st_.KTA = st_.IKD = st_.IPS = st_.MA = st_.ITS = st_.IRLS = 0;
        Tg_A2_ = Tg_Ai_ = 0;
        A1_Min_Calc_ = Tg_A2_Calc_ = End_Tg_A3_Calc_ = false;
        Delta_A1_ = 1000.0;
        T_min_ = 10;
        show(1);
    }

    void setIKK() { st_.IKK = st_.T1 != 0 ? toDouble((ext(st_.A1) - st_.A0) / st_.T1) : 0.0; }

    // Contact point A1/T1 and IKK.
    void phase1() {
        const int X = s_.startWindowMinutes;
        const ext dA1 = s_.riseAboveMinimum;
        for (int I = 0; I <= last_; ++I) {
            const double x = t_[I];
            const double y = v_[I];
            if (I < X * 10 + T_min_) {
                if (y < A1_Min_) {
                    A1_Min_ = y;
                    T1_Min_ = x;
                    T_min_ += I;  // each new minimum pushes the window out by its own index
                    A1_Min_Calc_ = true;
                    Delta_A1_ = 1000.0;
                }
                const ext dist = std::fabs(ext(y) - (dA1 + A1_Min_));
                if (A1_Min_Calc_ && x > T1_Min_ && y > A1_Min_ && dist < Delta_A1_) {
                    Delta_A1_ = toDouble(dist);
                    st_.A1 = y;
                    st_.T1 = x;
                    setIKK();
                    show(2, 3, 4);
                }
            } else if (st_.A1 >= st_.A0 && !A1_Min_Calc_) {
                if (s_.a1Rule == 1) {
                    st_.T1 = t_[X * 10];
                    st_.A1 = v_[X * 10];
                } else {
                    st_.T1 = 0;
                    st_.A1 = st_.A0;
                }
                setIKK();
                show(2, 3, 4);
            }
        }
    }

    // Thrombin point A2/T2 with KTA, clotting point A3/T3 with IKD.
    void phase2() {
        const ext dA2 = s_.a2Step;
        const ext ratio = ext(s_.slopeRatioPercent) / 100.0L;
        double Delta_A2 = 1000.0;
        for (int I = std::max(startIndex(st_.T1), 0); I <= last_; ++I) {
            const double x = t_[I];
            const double y = v_[I];
            const ext dist = std::fabs(ext(y) - (dA2 + st_.A1));
            if (y > st_.A1 && dist < Delta_A2) {
                Delta_A2 = toDouble(dist);
                st_.A2 = y;
                st_.T2 = x;
            }
            if (st_.T2 != st_.T1) {
                st_.KTA = toDouble(dA2 / (ext(st_.T2) - st_.T1));
            }
            show(5, 6, 7);
            if (st_.T2 != 0 && ext(st_.T2) + 1.0L >= x) {
                Y0_ = y;
                Tg_A2_ = toDouble(ext(y) - st_.A2);
                Tg_A2_Calc_ = true;
                N_ = 1;
            }
            if (st_.T3 < st_.T2) {
                End_Tg_A3_Calc_ = false;  // a later T2 restarts the A3 search
            }
            if (Tg_A2_Calc_ && !End_Tg_A3_Calc_) {
                const ext checkpoint = ext(st_.T2) + 1.0L + ext(N_);
                if (checkpoint - kTenth <= x && checkpoint + kTenth >= x) {
                    Tg_Ai_ = toDouble(ext(y) - Y0_);
                    if (Tg_A2_ != 0 && ext(Tg_Ai_) / Tg_A2_ <= ratio) {
                        st_.A3 = Y0_;
                        st_.T3 = toDouble(ext(x) - 1.0L);
                        if (st_.T3 != 0) {
                            st_.IKD = toDouble((ext(st_.A3) - st_.A1) / st_.T3);
                        }
                        show(8, 9, 10);
                        End_Tg_A3_Calc_ = true;
                    }
                    Y0_ = y;
                    N_ += 1;
                }
            }
        }
    }

    // Points A4, A5, A6 with IPS, MA, ITS, IRLS.
    void phase3() {
        const ext dA5 = s_.maximumStep;
        const ext W5 = s_.waitMinutes;
        st_.T5 = st_.T3;
        st_.A5 = st_.A3;
        for (int I = std::max(startIndex(st_.T3), 0); I <= last_; ++I) {
            const double x = t_[I];
            const double y = v_[I];
            if (End_Tg_A3_Calc_ && kA4From + st_.T3 <= x && kA4To + st_.T3 >= x) {
                st_.A4 = y;
                st_.T4 = x;
                st_.IPS = toDouble((ext(st_.A4) - st_.A3) / 10.0L);
                show(11, 12, 13);
            }
            if (dA5 + st_.A5 < y && W5 + st_.T5 > x) {
                st_.A5 = y;
                st_.T5 = x;
                st_.MA = s_.maRule == 1 ? toDouble(ext(st_.A5) - st_.A0) : toDouble(ext(st_.A5) - st_.A1);
                if (st_.T5 != 0) {
                    st_.ITS = toDouble((ext(st_.A5) - st_.A1) / st_.T5);
                }
                show(14);
                show(15, 16, 17);
            }
            if (st_.T5 > 10.0 && kA6From + st_.T5 <= x && kA6To + st_.T5 >= x) {
                st_.A6 = y;
                st_.T6 = x;
                if (st_.MA != 0) {
                    st_.IRLS = toDouble((ext(st_.MA) - (ext(st_.A6) - st_.A1)) * 100.0L / st_.MA);
                }
                show(18, 19, 20);
            }
        }
    }

    std::span<const double> t_;
    std::span<const double> v_;
    int last_;
    const IndicatorSettings& s_;
    IndicatorState& st_;
    IndicatorDisplay* display_;

    double A1_Min_ = 0, T1_Min_ = 0, Delta_A1_ = 0, Tg_A2_ = 0, Tg_Ai_ = 0, Y0_ = 0;
    bool A1_Min_Calc_ = false, Tg_A2_Calc_ = false, End_Tg_A3_Calc_ = false;
    int T_min_ = 0, N_ = 0;
};

// The engine's displays show no value whose point was not reached.
void hideUnreached(const IndicatorState& state, IndicatorDisplay* display) {
    for (int k = 1; k <= kSlotCount && display != nullptr; ++k) {
        if (!pointReached(state, k)) {
            display->hideIndicator(k);
        }
    }
}

}  // namespace

double IndicatorState::value(int slot) const {
    using S = IndicatorState;
    static constexpr std::array<double S::*, kSlotCount> kFields = {
        &S::A0, &S::A1, &S::T1,  &S::IKK, &S::A2, &S::T2, &S::KTA, &S::A3, &S::T3, &S::IKD,
        &S::A4, &S::T4, &S::IPS, &S::A5,  &S::T5, &S::MA, &S::ITS, &S::A6, &S::T6, &S::IRLS};
    if (slot < 1 || slot > kSlotCount) {
        throw std::out_of_range("slot number out of range");
    }
    return this->*kFields[static_cast<std::size_t>(slot - 1)];
}

void IndicatorCells::showIndicator(int slot, double value) {
    if (slot >= 1 && slot <= kSlotCount) {
        cells_[static_cast<std::size_t>(slot - 1)] = value;
    }
}

void IndicatorCells::hideIndicator(int slot) {
    if (slot >= 1 && slot <= kSlotCount) {
        cells_[static_cast<std::size_t>(slot - 1)].reset();
    }
}

const std::optional<double>& IndicatorCells::cell(int slot) const {
    if (slot < 1 || slot > kSlotCount) {
        throw std::out_of_range("slot number out of range");
    }
    return cells_[static_cast<std::size_t>(slot - 1)];
}

IndicatorFields fieldsToStore(const IndicatorState& state, const IndicatorCells& cells) {
    IndicatorFields fields{};
    for (int k = 1; k <= kSlotCount; ++k) {
        if (cells.shown(k)) {
            fields[static_cast<std::size_t>(k - 1)] = state.value(k);
        }
    }
    return fields;
}

bool pointReached(const IndicatorState& state, int slot) {
    constexpr int kA2 = 5, kKta = 7, kMa = 16, kIts = 17;
    if (slot >= kA2 && slot <= kKta) {
        return state.T2 != 0;  // A2, T2, KTA: the pass's own test of a found A2
    }
    if (slot == kMa || slot == kIts) {
        return state.MA != 0;
    }
    return true;
}

void runIndicatorPass(std::span<const double> time, std::span<const double> data, int lastIndex,
                      const IndicatorSettings& settings, IndicatorState& state, IndicatorDisplay* display) {
    const int bufferLast = static_cast<int>(std::min(time.size(), data.size())) - 1;
    const int last = std::min({lastIndex, kMaxSamples - 1, bufferLast});
    if (last < 0) {
        return;
    }
    Pass(time, data, last, settings, state, display).run();
}

IndicatorEngine::IndicatorEngine(SettingsSource settings) : settings_(std::move(settings)) {}

void IndicatorEngine::setLiveDisplay(int nom, IndicatorDisplay* display) {
    if (nom >= 1 && nom <= kLiveDisplays) {
        live_[static_cast<std::size_t>(nom - 1)] = display;
    }
}

void IndicatorEngine::setStoredDisplay(IndicatorDisplay* display) {
    stored_ = display;
}

const IndicatorState& IndicatorEngine::SalcTekPokaz(int Nom, int IndexMassiv, const TA& time,
                                                    const DA& data) {
    IndicatorDisplay* display =
        Nom >= 1 && Nom <= kLiveDisplays ? live_[static_cast<std::size_t>(Nom - 1)] : nullptr;
    runIndicatorPass(time, data, IndexMassiv, settings_(), state_, display);
    hideUnreached(state_, display);
    if (display != nullptr && refreshLabels_) {
        refreshLabels_(Nom);
    }
    return state_;
}

const IndicatorState& IndicatorEngine::SalcBasePokaz(const CurveBuffers& buffers) {
    runIndicatorPass(buffers.time, buffers.data, buffers.IndexMassiv - 1, settings_(), state_, stored_);
    hideUnreached(state_, stored_);
    return state_;
}

}  // namespace torvel
