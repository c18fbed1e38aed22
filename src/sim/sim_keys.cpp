// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The front panel of the simulated amplifier: what each key code does.
#include "sim/sim_amplifier.h"

#include <algorithm>

namespace sim {

namespace {

// Front-panel key codes, plain and with a latched modifier key.

int wrap(int value, int count)
{
    // In C++ the remainder of a negative value is not positive, so count is added before the
    // second remainder: wrap(-1, 5) gives (-1 + 5) % 5 = 4. The count must be above zero.
    return ((value % count) + count) % count;
}

} // namespace

void SimAmplifier::handleKey(std::uint8_t code, TimePoint now)
{
    if (isSilent(now))
        return;
    now = m_now;
    // These three codes are handled ahead of the range check and the update-mode lock. Behind the
    // lock, CodeLeaveUpdate could not be reached in the one mode where it matters.
    switch (code) {
    case frame::CodeCallSign:
        m_state.callSignUntil = now + kCallSignScreen;
        return;
    case frame::CodeUpdateAnnounce:
        enterUpdateMode();
        return;
    case frame::CodeLeaveUpdate:
        leaveUpdateMode(now);
        return;
    default:
        break;
    }
    if (code < keycode::Input || code > keycode::CatLPlus)
        return; // not a key of this unit
    if (m_state.updateMode) {
        // The panel is locked while waiting for firmware; only OFF works.
        if (code == keycode::Off)
            switchOff();
        return;
    }
    handleFrontPanelKey(code, now);
}

void SimAmplifier::handleFrontPanelKey(std::uint8_t code, TimePoint now)
{
    // Any key acknowledges an alarm and ends the start-up and call-sign screens.
    m_state.alarm = false;
    m_state.bootUntil.reset();
    m_state.callSignUntil.reset();

    // The alarm and the timed screens are already cleared here, so menu keys acknowledge an alarm
    // too. When menuKey returns false it has just closed the menu, and the key goes on to its
    // ordinary effect below.
    if (m_state.menu && menuKey(code, now))
        return;
    // The CAT screen closes on keys that do not belong to it. Cat is exempt because its own case
    // toggles the flag: closing the screen here first would make that key open it again.
    if (m_state.catScreen && code != keycode::Cat && code != keycode::CatCMinus
        && code != keycode::CatCPlus && code != keycode::CatLMinus && code != keycode::CatLPlus) {
        m_state.catScreen = false;
    }

    auto &s = m_state;
    switch (code) {
    case keycode::Input:
        s.input = wrap(s.input + 1, kInputCount);
        break;
    case keycode::BandMinus:
        stepBand(-1);
        break;
    case keycode::BandPlus:
        stepBand(+1);
        break;
    case keycode::Ant:
        s.antenna = wrap(s.antenna + 1, kAntennaCount);
        break;
    case keycode::LMinus:
        // A tune run carries its own start and target values, so it is ended before a manual step
        // changes the setting stored for the band.
        abortTune(now);
        stepTuner(-1, 0);
        break;
    case keycode::LPlus:
        abortTune(now);
        stepTuner(+1, 0);
        break;
    case keycode::CMinus:
        abortTune(now);
        stepTuner(0, -1);
        break;
    case keycode::CPlus:
        abortTune(now);
        stepTuner(0, +1);
        break;
    case keycode::Tune:
        if (s.tune)
            abortTune(now);
        else
            startTune(false, now);
        break;
    case keycode::OperateTune:
        // Tune with a carrier while operating: the tuner needs RF to find the minimum.
        s.mode = Mode::Operate;
        // Pressed during a run, this key replaces the run with a new one and shows no abort
        // message, whereas Tune would end it.
        startTune(true, now);
        break;
    case keycode::Off:
        switchOff();
        break;
    case keycode::Power:
        s.level = static_cast<PowerLevel>(wrap(static_cast<int>(s.level) + 1, 3));
        break;
    case keycode::Display:
        // Main, Meters and Info form a loop. The Input page is not part of it, so from there this
        // key leads to Main.
        s.page = s.page == Page::Main     ? Page::Meters
                 : s.page == Page::Meters ? Page::Info
                                          : Page::Main;
        break;
    case keycode::DisplayInput:
        s.page = s.page == Page::Input ? Page::Main : Page::Input;
        break;
    case keycode::DisplayCPlus:
        // Contrast counts from 1, so the remainder is taken before the 1 is added: the maximum
        // gives 0 + 1 = 1. The menu edits the same value but stops at the ends.
        s.contrast = s.contrast % kContrastMax + 1;
        showMessage("LCD CONTRAST " + std::to_string(s.contrast), now);
        break;
    case keycode::Operate:
        if (s.mode == Mode::Operate) {
            s.mode = Mode::Standby;
            // A run that needs the carrier cannot go on in standby; one started without a carrier
            // is left running.
            if (s.tune && s.tune->carrier)
                abortTune(now);
        } else {
            s.mode = Mode::Operate;
        }
        break;
    case keycode::Cat:
        s.catScreen = !s.catScreen;
        break;
    case keycode::Left:
        s.secondMeter = wrap(s.secondMeter - 1, static_cast<int>(kSecondMeters.size()));
        break;
    case keycode::Right:
        s.secondMeter = wrap(s.secondMeter + 1, static_cast<int>(kSecondMeters.size()));
        break;
    case keycode::Set:
        s.menu = true;
        s.menuItem = 0;
        break;
    case keycode::PowerCMinus:
        stepPowerLimit(-10, now);
        break;
    case keycode::PowerCPlus:
        stepPowerLimit(+10, now);
        break;
    case keycode::PowerLMinus:
        stepPowerLimit(-50, now);
        break;
    case keycode::PowerLPlus:
        stepPowerLimit(+50, now);
        break;
    case keycode::CatCMinus:
        stepCat(0, -1, now);
        break;
    case keycode::CatCPlus:
        stepCat(0, +1, now);
        break;
    case keycode::CatLMinus:
        stepCat(-1, 0, now);
        break;
    case keycode::CatLPlus:
        stepCat(+1, 0, now);
        break;
    default:
        break; // 20, 22 and 23 belong to no key
    }
}

// Returns true when the menu has used the key up. The L and C keys do the same work here, and the
// tuner is not touched.
bool SimAmplifier::menuKey(std::uint8_t code, TimePoint now)
{
    auto &s = m_state;
    switch (code) {
    case keycode::Left:
        s.menuItem = wrap(s.menuItem - 1, MenuItemCount);
        return true;
    case keycode::Right:
        s.menuItem = wrap(s.menuItem + 1, MenuItemCount);
        return true;
    case keycode::LMinus:
    case keycode::CMinus:
        changeMenuValue(-1);
        return true;
    case keycode::LPlus:
    case keycode::CPlus:
        changeMenuValue(+1);
        return true;
    case keycode::Set:
        // changeMenuValue writes to the live state at once, so this only closes the menu. Leaving
        // by another key keeps the changes as well, without the message.
        s.menu = false;
        showMessage("SETTINGS SAVED", now);
        return true;
    default:
        // Any other key leaves the menu and then does its own work.
        s.menu = false;
        return false;
    }
}

// The two-way items flip whatever the sign of delta. The SWR trip and the contrast stop at their
// ends, while the fan mode goes round.
void SimAmplifier::changeMenuValue(int delta)
{
    auto &s = m_state;
    switch (s.menuItem) {
    case MenuTempUnit:
        s.fahrenheit = !s.fahrenheit;
        break;
    case MenuSwrTrip:
        s.swrTripTenths = std::clamp(s.swrTripTenths + delta, kSwrTripMinTenths, kSwrTripMaxTenths);
        break;
    case MenuFan:
        s.fanMode = wrap(s.fanMode + delta, static_cast<int>(kFanModes.size()));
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

void SimAmplifier::stepBand(int delta)
{
    // The target values of a run come from the band it started on, so it has to end before the
    // band changes.
    abortTune(m_now);
    m_state.band = wrap(m_state.band + delta, kBandCount);
}

void SimAmplifier::stepTuner(int dl, int dc)
{
    auto &t = at(m_state.tuner, m_state.band);
    t.l = std::clamp(t.l + dl, 0, kTunerMax);
    t.c = std::clamp(t.c + dc, 0, kTunerMax);
}

void SimAmplifier::startTune(bool carrier, TimePoint now)
{
    const auto &band = at(kBands, m_state.band);
    // The run copies the start time, the present L and C of the band, and the band's tuned L and C
    // as the target. It does not follow later changes of band or tuner setting.
    m_state.tune =
        TuneRun{now, at(m_state.tuner, m_state.band), {band.tunedL, band.tunedC}, carrier};
    // Clears a message still showing, such as the one from abortTune, when a new run begins.
    m_state.messageUntil.reset();
}

void SimAmplifier::abortTune(TimePoint now)
{
    // Callers need not check for a run first: without one, nothing changes and no message appears.
    if (!m_state.tune)
        return;
    m_state.tune.reset();
    showMessage("TUNE ABORTED", now);
}

void SimAmplifier::stepPowerLimit(int deltaW, TimePoint now)
{
    const auto level = static_cast<std::size_t>(m_state.level);
    int &limit = m_state.powerLimitW[level];
    // Each power level keeps its own limit. A step of +50 from 20 W below the maximum moves it by
    // 20 W only.
    limit = std::clamp(limit + deltaW, kPowerLimitMinW, kPowerLimitMaxW);
    showMessage(std::string(kLevelNames[level]) + " POWER LIMIT " + std::to_string(limit) + "W",
                now);
}

void SimAmplifier::stepCat(int interfaceDelta, int baudDelta, TimePoint now)
{
    auto &s = m_state;
    s.catScreen = true;
    // The interface goes round while the baud rate stops at its ends. A delta of 0 leaves its
    // value as it is, and decides below which of the two the message names.
    s.catInterface = wrap(s.catInterface + interfaceDelta, static_cast<int>(kCatInterfaces.size()));
    s.catBaud = std::clamp(s.catBaud + baudDelta, 0, static_cast<int>(kCatBauds.size()) - 1);
    if (interfaceDelta != 0)
        showMessage(std::string("CAT INTERFACE ") + at(kCatInterfaces, s.catInterface), now);
    else
        showMessage("CAT BAUD RATE " + std::to_string(at(kCatBauds, s.catBaud)), now);
}

void SimAmplifier::enterUpdateMode()
{
    auto &s = m_state;
    // Never transmit while waiting for firmware.
    s.updateMode = true;
    s.mode = Mode::Standby;
    s.menu = false;
    s.catScreen = false;
    // Reset directly rather than through abortTune, which would put up a "TUNE ABORTED" message.
    s.tune.reset();
    s.alarm = false;
    s.bootUntil.reset();
}

void SimAmplifier::leaveUpdateMode(TimePoint now)
{
    // Outside update mode the code is ignored, so no cancellation is announced when there was
    // nothing to cancel.
    if (!m_state.updateMode)
        return;
    m_state.updateMode = false;
    // Forgets the blocks received so far. Refusals and wrong sums still on order survive this
    // reset.
    m_firmware.reset();
    showMessage("UPDATE CANCELLED - FIRMWARE " + m_state.firmwareVersion, now);
}

} // namespace sim
