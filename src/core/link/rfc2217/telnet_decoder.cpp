// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
#include "core/link/rfc2217/telnet_decoder.h"

using namespace telnet;

// Also drops a command left half read, so that the first bytes of a new connection are not taken
// for the rest of it.
void TelnetDecoder::reset()
{
    m_state = State::Data;
    m_verb = 0;
    m_sub = {};
}

// Takes the byte that follows an IAC, met in data or in a broken subnegotiation. Every branch sets
// m_state, so the caller need not leave its old state first.
void TelnetDecoder::afterIac(std::uint8_t byte, std::vector<std::uint8_t> &data)
{
    switch (byte) {
    case kIac:
        data.push_back(kIac);
        m_state = State::Data;
        break;
    case kWill:
    case kWont:
    case kDo:
    case kDont:
        // The option byte may come only with the next feed, so the verb waits in a member.
        m_verb = byte;
        m_state = State::Negotiation;
        break;
    case kSb:
        m_state = State::SubOption;
        break;
    default:
        m_state = State::Data;
        break;
    }
}

void TelnetDecoder::feed(const std::uint8_t *bytes, std::size_t count,
                         std::vector<std::uint8_t> &data, std::vector<TelnetEvent> &events)
{
    // Each byte moves the state by one step and nothing looks ahead. For example 41 FF FB 2C 42
    // (hex) gives the data 41 42 and one Will event for option 44.
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t byte = bytes[i];
        switch (m_state) {
        case State::Data:
            if (byte == kIac)
                m_state = State::Iac;
            else
                data.push_back(byte);
            break;
        case State::Iac:
            afterIac(byte, data);
            break;
        case State::Negotiation: {
            TelnetEvent event;
            // afterIac enters this state with one of four verbs only, so what is left at the end
            // is DONT.
            event.kind = m_verb == kWill   ? TelnetEvent::Kind::Will
                         : m_verb == kWont ? TelnetEvent::Kind::Wont
                         : m_verb == kDo   ? TelnetEvent::Kind::Do
                                           : TelnetEvent::Kind::Dont;
            event.option = byte;
            events.push_back(std::move(event));
            m_state = State::Data;
            break;
        }
        case State::SubOption:
            m_sub = {};
            m_sub.kind = TelnetEvent::Kind::Subnegotiation;
            m_sub.option = byte;
            m_state = State::SubData;
            break;
        // Bytes past kMaxPayload are dropped but still examined, since the closing IAC SE has to
        // be found.
        case State::SubData:
            if (byte == kIac)
                m_state = State::SubIac;
            else if (m_sub.payload.size() < kMaxPayload)
                m_sub.payload.push_back(byte);
            break;
        case State::SubIac:
            if (byte == kIac) {
                if (m_sub.payload.size() < kMaxPayload)
                    m_sub.payload.push_back(kIac);
                m_state = State::SubData;
            } else if (byte == kSe) {
                events.push_back(std::move(m_sub));
                // The move leaves the payload in an unspecified state, so it is set anew.
                m_sub = {};
                m_state = State::Data;
            } else {
                // For example FF FA 2C 01 FF FB 00 drops the subnegotiation for option 44, reads
                // FB as WILL and ends as a Will event for option 0.
                m_sub = {};
                afterIac(byte, data);
            }
            break;
        }
    }
}
