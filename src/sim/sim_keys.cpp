// The front panel of the simulated amplifier: what each key code does.
#include "sim_amplifier.h"

#include <algorithm>

namespace sim {

namespace {

// Front-panel key codes, plain and with a latched modifier key.
enum Key : std::uint8_t {
    KeyInput = 1,
    KeyBandMinus = 2,
    KeyBandPlus = 3,
    KeyAnt = 4,
    KeyLMinus = 5,
    KeyLPlus = 6,
    KeyCMinus = 7,
    KeyCPlus = 8,
    KeyTune = 9,
    KeyOff = 10,
    KeyPower = 11,
    KeyDisplay = 12,
    KeyOperate = 13,
    KeyCat = 14,
    KeyLeft = 15,
    KeyRight = 16,
    KeySet = 17,
    KeyOperateTune = 18,
    KeyDisplayInput = 19,
    KeyDisplayCPlus = 21,
    KeyPowerCMinus = 24,
    KeyPowerCPlus = 25,
    KeyCatCMinus = 26,
    KeyCatCPlus = 27,
    KeyPowerLMinus = 28,
    KeyPowerLPlus = 29,
    KeyCatLMinus = 30,
    KeyCatLPlus = 31,
};

int Wrap(int value, int count)
{
    return ((value % count) + count) % count;
}

} // namespace

void SimAmplifier::HandleKey(std::uint8_t code, TimePoint now)
{
    if (IsSilent(now))
        return;
    now = m_now;
    switch (code) {
    case frame::CodeCallSign:
        m_state.callSignUntil = now + kCallSignScreen;
        return;
    case frame::CodeUpdateAnnounce:
        EnterUpdateMode();
        return;
    case frame::CodeLeaveUpdate:
        LeaveUpdateMode(now);
        return;
    default:
        break;
    }
    if (code < KeyInput || code > KeyCatLPlus)
        return; // not a key of this unit
    if (m_state.updateMode) {
        // The panel is locked while waiting for firmware; only OFF works.
        if (code == KeyOff)
            SwitchOff();
        return;
    }
    FrontPanelKey(code, now);
}

void SimAmplifier::FrontPanelKey(std::uint8_t code, TimePoint now)
{
    // Any key acknowledges an alarm and ends the start-up and call-sign screens.
    m_state.alarm = false;
    m_state.bootUntil.reset();
    m_state.callSignUntil.reset();

    if (m_state.menu && MenuKey(code, now))
        return;
    if (m_state.catScreen && code != KeyCat && code != KeyCatCMinus && code != KeyCatCPlus
        && code != KeyCatLMinus && code != KeyCatLPlus) {
        m_state.catScreen = false;
    }

    auto &s = m_state;
    switch (code) {
    case KeyInput:
        s.input = Wrap(s.input + 1, kInputCount);
        break;
    case KeyBandMinus:
        StepBand(-1);
        break;
    case KeyBandPlus:
        StepBand(+1);
        break;
    case KeyAnt:
        s.antenna = Wrap(s.antenna + 1, kAntennaCount);
        break;
    case KeyLMinus:
        AbortTune(now);
        StepTuner(-1, 0);
        break;
    case KeyLPlus:
        AbortTune(now);
        StepTuner(+1, 0);
        break;
    case KeyCMinus:
        AbortTune(now);
        StepTuner(0, -1);
        break;
    case KeyCPlus:
        AbortTune(now);
        StepTuner(0, +1);
        break;
    case KeyTune:
        if (s.tune)
            AbortTune(now);
        else
            StartTune(false, now);
        break;
    case KeyOperateTune:
        // Tune with a carrier while operating: the tuner needs RF to find the minimum.
        s.mode = Mode::Operate;
        StartTune(true, now);
        break;
    case KeyOff:
        SwitchOff();
        break;
    case KeyPower:
        s.level = static_cast<PowerLevel>(Wrap(static_cast<int>(s.level) + 1, 3));
        break;
    case KeyDisplay:
        s.page = s.page == Page::Main ? Page::Meters
            : s.page == Page::Meters  ? Page::Info
                                      : Page::Main;
        break;
    case KeyDisplayInput:
        s.page = s.page == Page::Input ? Page::Main : Page::Input;
        break;
    case KeyDisplayCPlus:
        s.contrast = s.contrast % kContrastMax + 1;
        ShowMessage("LCD CONTRAST " + std::to_string(s.contrast), now);
        break;
    case KeyOperate:
        if (s.mode == Mode::Operate) {
            s.mode = Mode::Standby;
            if (s.tune && s.tune->carrier)
                AbortTune(now);
        } else {
            s.mode = Mode::Operate;
        }
        break;
    case KeyCat:
        s.catScreen = !s.catScreen;
        break;
    case KeyLeft:
        s.secondMeter = Wrap(s.secondMeter - 1, static_cast<int>(kSecondMeters.size()));
        break;
    case KeyRight:
        s.secondMeter = Wrap(s.secondMeter + 1, static_cast<int>(kSecondMeters.size()));
        break;
    case KeySet:
        s.menu = true;
        s.menuItem = 0;
        break;
    case KeyPowerCMinus:
        StepPowerLimit(-10, now);
        break;
    case KeyPowerCPlus:
        StepPowerLimit(+10, now);
        break;
    case KeyPowerLMinus:
        StepPowerLimit(-50, now);
        break;
    case KeyPowerLPlus:
        StepPowerLimit(+50, now);
        break;
    case KeyCatCMinus:
        StepCat(0, -1, now);
        break;
    case KeyCatCPlus:
        StepCat(0, +1, now);
        break;
    case KeyCatLMinus:
        StepCat(-1, 0, now);
        break;
    case KeyCatLPlus:
        StepCat(+1, 0, now);
        break;
    default:
        break; // 20, 22 and 23 belong to no key
    }
}

bool SimAmplifier::MenuKey(std::uint8_t code, TimePoint now)
{
    auto &s = m_state;
    switch (code) {
    case KeyLeft:
        s.menuItem = Wrap(s.menuItem - 1, MenuItemCount);
        return true;
    case KeyRight:
        s.menuItem = Wrap(s.menuItem + 1, MenuItemCount);
        return true;
    case KeyLMinus:
    case KeyCMinus:
        ChangeMenuValue(-1);
        return true;
    case KeyLPlus:
    case KeyCPlus:
        ChangeMenuValue(+1);
        return true;
    case KeySet:
        s.menu = false;
        ShowMessage("SETTINGS SAVED", now);
        return true;
    default:
        // Any other key leaves the menu and then does its own work.
        s.menu = false;
        return false;
    }
}

void SimAmplifier::ChangeMenuValue(int delta)
{
    auto &s = m_state;
    switch (s.menuItem) {
    case MenuTempUnit:
        s.fahrenheit = !s.fahrenheit;
        break;
    case MenuSwrTrip:
        s.swrTripTenths =
            std::clamp(s.swrTripTenths + delta, kSwrTripMinTenths, kSwrTripMaxTenths);
        break;
    case MenuFan:
        s.fanMode = Wrap(s.fanMode + delta, static_cast<int>(kFanModes.size()));
        break;
    case MenuContrast:
        s.contrast = std::clamp(s.contrast + delta, 1, kContrastMax);
        break;
    case MenuBeep:
        s.beep = !s.beep;
        break;
    case MenuTraffic:
        s.traffic = !s.traffic;
        break;
    default:
        break;
    }
}

void SimAmplifier::StepBand(int delta)
{
    AbortTune(m_now);
    m_state.band = Wrap(m_state.band + delta, kBandCount);
}

void SimAmplifier::StepTuner(int dl, int dc)
{
    auto &t = At(m_state.tuner, m_state.band);
    t.l = std::clamp(t.l + dl, 0, kTunerMax);
    t.c = std::clamp(t.c + dc, 0, kTunerMax);
}

void SimAmplifier::StartTune(bool carrier, TimePoint now)
{
    const auto &band = At(kBands, m_state.band);
    m_state.tune = TuneRun{now, At(m_state.tuner, m_state.band),
                           {band.tunedL, band.tunedC}, carrier};
    m_state.messageUntil.reset();
}

void SimAmplifier::AbortTune(TimePoint now)
{
    if (!m_state.tune)
        return;
    m_state.tune.reset();
    ShowMessage("TUNE ABORTED", now);
}

void SimAmplifier::StepPowerLimit(int deltaW, TimePoint now)
{
    const auto level = static_cast<std::size_t>(m_state.level);
    int &limit = m_state.powerLimitW[level];
    limit = std::clamp(limit + deltaW, kPowerLimitMinW, kPowerLimitMaxW);
    ShowMessage(std::string(kLevelNames[level]) + " POWER LIMIT " + std::to_string(limit) + "W",
                now);
}

void SimAmplifier::StepCat(int interfaceDelta, int baudDelta, TimePoint now)
{
    auto &s = m_state;
    s.catScreen = true;
    s.catInterface =
        Wrap(s.catInterface + interfaceDelta, static_cast<int>(kCatInterfaces.size()));
    s.catBaud = std::clamp(s.catBaud + baudDelta, 0, static_cast<int>(kCatBauds.size()) - 1);
    if (interfaceDelta != 0)
        ShowMessage(std::string("CAT INTERFACE ") + At(kCatInterfaces, s.catInterface), now);
    else
        ShowMessage("CAT BAUD RATE " + std::to_string(At(kCatBauds, s.catBaud)), now);
}

void SimAmplifier::EnterUpdateMode()
{
    auto &s = m_state;
    // Never transmit while waiting for firmware.
    s.updateMode = true;
    s.mode = Mode::Standby;
    s.menu = false;
    s.catScreen = false;
    s.tune.reset();
    s.alarm = false;
    s.bootUntil.reset();
}

void SimAmplifier::LeaveUpdateMode(TimePoint now)
{
    if (!m_state.updateMode)
        return;
    m_state.updateMode = false;
    m_firmware.Reset();
    ShowMessage("UPDATE CANCELLED - FIRMWARE " + m_state.firmwareVersion, now);
}

} // namespace sim
