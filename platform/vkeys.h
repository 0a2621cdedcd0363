// Virtual-key codes: the key numbers scripts, the key tables and the recorder use on every
// backend. The x11 backend maps them to key syms.
#pragma once

#include <cstdint>

namespace tl::vk {

// Mouse buttons take codes from the same number space as keys, so a single code names any button
// or key.
constexpr std::uint16_t LBUTTON = 0x01, RBUTTON = 0x02, CANCEL = 0x03, MBUTTON = 0x04;
constexpr std::uint16_t BACK = 0x08, TAB = 0x09, CLEAR = 0x0C, RETURN = 0x0D;
constexpr std::uint16_t SHIFT = 0x10, CONTROL = 0x11, MENU = 0x12, PAUSE = 0x13, CAPITAL = 0x14;
constexpr std::uint16_t ESCAPE = 0x1B, SPACE = 0x20, PRIOR = 0x21, NEXT = 0x22, END = 0x23;
constexpr std::uint16_t HOME = 0x24, LEFT = 0x25, UP = 0x26, RIGHT = 0x27, DOWN = 0x28;
constexpr std::uint16_t SELECT = 0x29, PRINT = 0x2A, EXECUTE = 0x2B, SNAPSHOT = 0x2C;
constexpr std::uint16_t INSERT = 0x2D, DELETE_ = 0x2E, HELP = 0x2F;
constexpr std::uint16_t LWIN = 0x5B, RWIN = 0x5C, APPS = 0x5D;
constexpr std::uint16_t NUMPAD0 = 0x60, MULTIPLY = 0x6A, ADD = 0x6B, SEPARATOR = 0x6C;
// F1 to F24 span 0x70 to 0x87: 24 consecutive codes, one for each key, so F5 is 0x74.
constexpr std::uint16_t SUBTRACT = 0x6D, DECIMAL = 0x6E, DIVIDE = 0x6F, F1 = 0x70, F24 = 0x87;
constexpr std::uint16_t NUMLOCK = 0x90, SCROLL = 0x91;
// Side-specific codes; the SHIFT, CONTROL and MENU codes above name a key without saying which
// side it is on.
constexpr std::uint16_t LSHIFT = 0xA0, RSHIFT = 0xA1, LCONTROL = 0xA2, RCONTROL = 0xA3;
constexpr std::uint16_t LMENU = 0xA4, RMENU = 0xA5;
// The OEM codes are named by number, not by the character printed on the key.
constexpr std::uint16_t OEM_1 = 0xBA, OEM_PLUS = 0xBB, OEM_COMMA = 0xBC, OEM_MINUS = 0xBD;
constexpr std::uint16_t OEM_PERIOD = 0xBE, OEM_2 = 0xBF, OEM_3 = 0xC0, OEM_4 = 0xDB;
constexpr std::uint16_t OEM_5 = 0xDC, OEM_6 = 0xDD, OEM_7 = 0xDE, OEM_102 = 0xE2;

}  // namespace tl::vk
