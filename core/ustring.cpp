#include "core/ustring.h"

#include <cstring>

#include "core/print_string.h"
#include "core/ustring_utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const char ByteString::_null = 0;
const CharType String::_null = 0;

// Sizes are ints everywhere; a text whose element count would not fit is refused before
// anything is resized.
static constexpr int64_t MAX_ELEMENTS = INT32_MAX;

// ---- Case tables ----

// One-to-one simple case pairs of the Latin, Greek, Coptic, Cyrillic, Armenian and
// Georgian letters, the circled letters and the fullwidth letters. The two tables are not
// exact mirrors: dotless i (0x131) upper-cases to I, while I lower-cases to i.
const CharType lower_to_upper_table[666][2] = {
	{ 0x61, 0x41 }, { 0x62, 0x42 }, { 0x63, 0x43 }, { 0x64, 0x44 }, { 0x65, 0x45 }, { 0x66, 0x46 },
	{ 0x67, 0x47 }, { 0x68, 0x48 }, { 0x69, 0x49 }, { 0x6A, 0x4A }, { 0x6B, 0x4B }, { 0x6C, 0x4C },
	{ 0x6D, 0x4D }, { 0x6E, 0x4E }, { 0x6F, 0x4F }, { 0x70, 0x50 }, { 0x71, 0x51 }, { 0x72, 0x52 },
	{ 0x73, 0x53 }, { 0x74, 0x54 }, { 0x75, 0x55 }, { 0x76, 0x56 }, { 0x77, 0x57 }, { 0x78, 0x58 },
	{ 0x79, 0x59 }, { 0x7A, 0x5A }, { 0xE0, 0xC0 }, { 0xE1, 0xC1 }, { 0xE2, 0xC2 }, { 0xE3, 0xC3 },
	{ 0xE4, 0xC4 }, { 0xE5, 0xC5 }, { 0xE6, 0xC6 }, { 0xE7, 0xC7 }, { 0xE8, 0xC8 }, { 0xE9, 0xC9 },
	{ 0xEA, 0xCA }, { 0xEB, 0xCB }, { 0xEC, 0xCC }, { 0xED, 0xCD }, { 0xEE, 0xCE }, { 0xEF, 0xCF },
	{ 0xF0, 0xD0 }, { 0xF1, 0xD1 }, { 0xF2, 0xD2 }, { 0xF3, 0xD3 }, { 0xF4, 0xD4 }, { 0xF5, 0xD5 },
	{ 0xF6, 0xD6 }, { 0xF8, 0xD8 }, { 0xF9, 0xD9 }, { 0xFA, 0xDA }, { 0xFB, 0xDB }, { 0xFC, 0xDC },
	{ 0xFD, 0xDD }, { 0xFE, 0xDE }, { 0xFF, 0x178 }, { 0x101, 0x100 }, { 0x103, 0x102 },
	{ 0x105, 0x104 }, { 0x107, 0x106 }, { 0x109, 0x108 }, { 0x10B, 0x10A }, { 0x10D, 0x10C },
	{ 0x10F, 0x10E }, { 0x111, 0x110 }, { 0x113, 0x112 }, { 0x115, 0x114 }, { 0x117, 0x116 },
	{ 0x119, 0x118 }, { 0x11B, 0x11A }, { 0x11D, 0x11C }, { 0x11F, 0x11E }, { 0x121, 0x120 },
	{ 0x123, 0x122 }, { 0x125, 0x124 }, { 0x127, 0x126 }, { 0x129, 0x128 }, { 0x12B, 0x12A },
	{ 0x12D, 0x12C }, { 0x12F, 0x12E }, { 0x131, 0x49 }, { 0x133, 0x132 }, { 0x135, 0x134 },
	{ 0x137, 0x136 }, { 0x13A, 0x139 }, { 0x13C, 0x13B }, { 0x13E, 0x13D }, { 0x140, 0x13F },
	{ 0x142, 0x141 }, { 0x144, 0x143 }, { 0x146, 0x145 }, { 0x148, 0x147 }, { 0x14B, 0x14A },
	{ 0x14D, 0x14C }, { 0x14F, 0x14E }, { 0x151, 0x150 }, { 0x153, 0x152 }, { 0x155, 0x154 },
	{ 0x157, 0x156 }, { 0x159, 0x158 }, { 0x15B, 0x15A }, { 0x15D, 0x15C }, { 0x15F, 0x15E },
	{ 0x161, 0x160 }, { 0x163, 0x162 }, { 0x165, 0x164 }, { 0x167, 0x166 }, { 0x169, 0x168 },
	{ 0x16B, 0x16A }, { 0x16D, 0x16C }, { 0x16F, 0x16E }, { 0x171, 0x170 }, { 0x173, 0x172 },
	{ 0x175, 0x174 }, { 0x177, 0x176 }, { 0x17A, 0x179 }, { 0x17C, 0x17B }, { 0x17E, 0x17D },
	{ 0x183, 0x182 }, { 0x185, 0x184 }, { 0x188, 0x187 }, { 0x18C, 0x18B }, { 0x192, 0x191 },
	{ 0x199, 0x198 }, { 0x1A1, 0x1A0 }, { 0x1A3, 0x1A2 }, { 0x1A5, 0x1A4 }, { 0x1A8, 0x1A7 },
	{ 0x1AD, 0x1AC }, { 0x1B0, 0x1AF }, { 0x1B4, 0x1B3 }, { 0x1B6, 0x1B5 }, { 0x1B9, 0x1B8 },
	{ 0x1BD, 0x1BC }, { 0x1C6, 0x1C4 }, { 0x1C9, 0x1C7 }, { 0x1CC, 0x1CA }, { 0x1CE, 0x1CD },
	{ 0x1D0, 0x1CF }, { 0x1D2, 0x1D1 }, { 0x1D4, 0x1D3 }, { 0x1D6, 0x1D5 }, { 0x1D8, 0x1D7 },
	{ 0x1DA, 0x1D9 }, { 0x1DC, 0x1DB }, { 0x1DF, 0x1DE }, { 0x1E1, 0x1E0 }, { 0x1E3, 0x1E2 },
	{ 0x1E5, 0x1E4 }, { 0x1E7, 0x1E6 }, { 0x1E9, 0x1E8 }, { 0x1EB, 0x1EA }, { 0x1ED, 0x1EC },
	{ 0x1EF, 0x1EE }, { 0x1F3, 0x1F1 }, { 0x1F5, 0x1F4 }, { 0x1FB, 0x1FA }, { 0x1FD, 0x1FC },
	{ 0x1FF, 0x1FE }, { 0x201, 0x200 }, { 0x203, 0x202 }, { 0x205, 0x204 }, { 0x207, 0x206 },
	{ 0x209, 0x208 }, { 0x20B, 0x20A }, { 0x20D, 0x20C }, { 0x20F, 0x20E }, { 0x211, 0x210 },
	{ 0x213, 0x212 }, { 0x215, 0x214 }, { 0x217, 0x216 }, { 0x253, 0x181 }, { 0x254, 0x186 },
	{ 0x257, 0x18A }, { 0x258, 0x18E }, { 0x259, 0x18F }, { 0x25B, 0x190 }, { 0x260, 0x193 },
	{ 0x263, 0x194 }, { 0x268, 0x197 }, { 0x269, 0x196 }, { 0x26F, 0x19C }, { 0x272, 0x19D },
	{ 0x275, 0x19F }, { 0x283, 0x1A9 }, { 0x288, 0x1AE }, { 0x28A, 0x1B1 }, { 0x28B, 0x1B2 },
	{ 0x292, 0x1B7 }, { 0x3AC, 0x386 }, { 0x3AD, 0x388 }, { 0x3AE, 0x389 }, { 0x3AF, 0x38A },
	{ 0x3B1, 0x391 }, { 0x3B2, 0x392 }, { 0x3B3, 0x393 }, { 0x3B4, 0x394 }, { 0x3B5, 0x395 },
	{ 0x3B6, 0x396 }, { 0x3B7, 0x397 }, { 0x3B8, 0x398 }, { 0x3B9, 0x399 }, { 0x3BA, 0x39A },
	{ 0x3BB, 0x39B }, { 0x3BC, 0x39C }, { 0x3BD, 0x39D }, { 0x3BE, 0x39E }, { 0x3BF, 0x39F },
	{ 0x3C0, 0x3A0 }, { 0x3C1, 0x3A1 }, { 0x3C3, 0x3A3 }, { 0x3C4, 0x3A4 }, { 0x3C5, 0x3A5 },
	{ 0x3C6, 0x3A6 }, { 0x3C7, 0x3A7 }, { 0x3C8, 0x3A8 }, { 0x3C9, 0x3A9 }, { 0x3CA, 0x3AA },
	{ 0x3CB, 0x3AB }, { 0x3CC, 0x38C }, { 0x3CD, 0x38E }, { 0x3CE, 0x38F }, { 0x3E3, 0x3E2 },
	{ 0x3E5, 0x3E4 }, { 0x3E7, 0x3E6 }, { 0x3E9, 0x3E8 }, { 0x3EB, 0x3EA }, { 0x3ED, 0x3EC },
	{ 0x3EF, 0x3EE }, { 0x430, 0x410 }, { 0x431, 0x411 }, { 0x432, 0x412 }, { 0x433, 0x413 },
	{ 0x434, 0x414 }, { 0x435, 0x415 }, { 0x436, 0x416 }, { 0x437, 0x417 }, { 0x438, 0x418 },
	{ 0x439, 0x419 }, { 0x43A, 0x41A }, { 0x43B, 0x41B }, { 0x43C, 0x41C }, { 0x43D, 0x41D },
	{ 0x43E, 0x41E }, { 0x43F, 0x41F }, { 0x440, 0x420 }, { 0x441, 0x421 }, { 0x442, 0x422 },
	{ 0x443, 0x423 }, { 0x444, 0x424 }, { 0x445, 0x425 }, { 0x446, 0x426 }, { 0x447, 0x427 },
	{ 0x448, 0x428 }, { 0x449, 0x429 }, { 0x44A, 0x42A }, { 0x44B, 0x42B }, { 0x44C, 0x42C },
	{ 0x44D, 0x42D }, { 0x44E, 0x42E }, { 0x44F, 0x42F }, { 0x451, 0x401 }, { 0x452, 0x402 },
	{ 0x453, 0x403 }, { 0x454, 0x404 }, { 0x455, 0x405 }, { 0x456, 0x406 }, { 0x457, 0x407 },
	{ 0x458, 0x408 }, { 0x459, 0x409 }, { 0x45A, 0x40A }, { 0x45B, 0x40B }, { 0x45C, 0x40C },
	{ 0x45E, 0x40E }, { 0x45F, 0x40F }, { 0x461, 0x460 }, { 0x463, 0x462 }, { 0x465, 0x464 },
	{ 0x467, 0x466 }, { 0x469, 0x468 }, { 0x46B, 0x46A }, { 0x46D, 0x46C }, { 0x46F, 0x46E },
	{ 0x471, 0x470 }, { 0x473, 0x472 }, { 0x475, 0x474 }, { 0x477, 0x476 }, { 0x479, 0x478 },
	{ 0x47B, 0x47A }, { 0x47D, 0x47C }, { 0x47F, 0x47E }, { 0x481, 0x480 }, { 0x491, 0x490 },
	{ 0x493, 0x492 }, { 0x495, 0x494 }, { 0x497, 0x496 }, { 0x499, 0x498 }, { 0x49B, 0x49A },
	{ 0x49D, 0x49C }, { 0x49F, 0x49E }, { 0x4A1, 0x4A0 }, { 0x4A3, 0x4A2 }, { 0x4A5, 0x4A4 },
	{ 0x4A7, 0x4A6 }, { 0x4A9, 0x4A8 }, { 0x4AB, 0x4AA }, { 0x4AD, 0x4AC }, { 0x4AF, 0x4AE },
	{ 0x4B1, 0x4B0 }, { 0x4B3, 0x4B2 }, { 0x4B5, 0x4B4 }, { 0x4B7, 0x4B6 }, { 0x4B9, 0x4B8 },
	{ 0x4BB, 0x4BA }, { 0x4BD, 0x4BC }, { 0x4BF, 0x4BE }, { 0x4C2, 0x4C1 }, { 0x4C4, 0x4C3 },
	{ 0x4C8, 0x4C7 }, { 0x4CC, 0x4CB }, { 0x4D1, 0x4D0 }, { 0x4D3, 0x4D2 }, { 0x4D5, 0x4D4 },
	{ 0x4D7, 0x4D6 }, { 0x4D9, 0x4D8 }, { 0x4DB, 0x4DA }, { 0x4DD, 0x4DC }, { 0x4DF, 0x4DE },
	{ 0x4E1, 0x4E0 }, { 0x4E3, 0x4E2 }, { 0x4E5, 0x4E4 }, { 0x4E7, 0x4E6 }, { 0x4E9, 0x4E8 },
	{ 0x4EB, 0x4EA }, { 0x4EF, 0x4EE }, { 0x4F1, 0x4F0 }, { 0x4F3, 0x4F2 }, { 0x4F5, 0x4F4 },
	{ 0x4F9, 0x4F8 }, { 0x561, 0x531 }, { 0x562, 0x532 }, { 0x563, 0x533 }, { 0x564, 0x534 },
	{ 0x565, 0x535 }, { 0x566, 0x536 }, { 0x567, 0x537 }, { 0x568, 0x538 }, { 0x569, 0x539 },
	{ 0x56A, 0x53A }, { 0x56B, 0x53B }, { 0x56C, 0x53C }, { 0x56D, 0x53D }, { 0x56E, 0x53E },
	{ 0x56F, 0x53F }, { 0x570, 0x540 }, { 0x571, 0x541 }, { 0x572, 0x542 }, { 0x573, 0x543 },
	{ 0x574, 0x544 }, { 0x575, 0x545 }, { 0x576, 0x546 }, { 0x577, 0x547 }, { 0x578, 0x548 },
	{ 0x579, 0x549 }, { 0x57A, 0x54A }, { 0x57B, 0x54B }, { 0x57C, 0x54C }, { 0x57D, 0x54D },
	{ 0x57E, 0x54E }, { 0x57F, 0x54F }, { 0x580, 0x550 }, { 0x581, 0x551 }, { 0x582, 0x552 },
	{ 0x583, 0x553 }, { 0x584, 0x554 }, { 0x585, 0x555 }, { 0x586, 0x556 }, { 0x10D0, 0x10A0 },
	{ 0x10D1, 0x10A1 }, { 0x10D2, 0x10A2 }, { 0x10D3, 0x10A3 }, { 0x10D4, 0x10A4 },
	{ 0x10D5, 0x10A5 }, { 0x10D6, 0x10A6 }, { 0x10D7, 0x10A7 }, { 0x10D8, 0x10A8 },
	{ 0x10D9, 0x10A9 }, { 0x10DA, 0x10AA }, { 0x10DB, 0x10AB }, { 0x10DC, 0x10AC },
	{ 0x10DD, 0x10AD }, { 0x10DE, 0x10AE }, { 0x10DF, 0x10AF }, { 0x10E0, 0x10B0 },
	{ 0x10E1, 0x10B1 }, { 0x10E2, 0x10B2 }, { 0x10E3, 0x10B3 }, { 0x10E4, 0x10B4 },
	{ 0x10E5, 0x10B5 }, { 0x10E6, 0x10B6 }, { 0x10E7, 0x10B7 }, { 0x10E8, 0x10B8 },
	{ 0x10E9, 0x10B9 }, { 0x10EA, 0x10BA }, { 0x10EB, 0x10BB }, { 0x10EC, 0x10BC },
	{ 0x10ED, 0x10BD }, { 0x10EE, 0x10BE }, { 0x10EF, 0x10BF }, { 0x10F0, 0x10C0 },
	{ 0x10F1, 0x10C1 }, { 0x10F2, 0x10C2 }, { 0x10F3, 0x10C3 }, { 0x10F4, 0x10C4 },
	{ 0x10F5, 0x10C5 }, { 0x1E01, 0x1E00 }, { 0x1E03, 0x1E02 }, { 0x1E05, 0x1E04 },
	{ 0x1E07, 0x1E06 }, { 0x1E09, 0x1E08 }, { 0x1E0B, 0x1E0A }, { 0x1E0D, 0x1E0C },
	{ 0x1E0F, 0x1E0E }, { 0x1E11, 0x1E10 }, { 0x1E13, 0x1E12 }, { 0x1E15, 0x1E14 },
	{ 0x1E17, 0x1E16 }, { 0x1E19, 0x1E18 }, { 0x1E1B, 0x1E1A }, { 0x1E1D, 0x1E1C },
	{ 0x1E1F, 0x1E1E }, { 0x1E21, 0x1E20 }, { 0x1E23, 0x1E22 }, { 0x1E25, 0x1E24 },
	{ 0x1E27, 0x1E26 }, { 0x1E29, 0x1E28 }, { 0x1E2B, 0x1E2A }, { 0x1E2D, 0x1E2C },
	{ 0x1E2F, 0x1E2E }, { 0x1E31, 0x1E30 }, { 0x1E33, 0x1E32 }, { 0x1E35, 0x1E34 },
	{ 0x1E37, 0x1E36 }, { 0x1E39, 0x1E38 }, { 0x1E3B, 0x1E3A }, { 0x1E3D, 0x1E3C },
	{ 0x1E3F, 0x1E3E }, { 0x1E41, 0x1E40 }, { 0x1E43, 0x1E42 }, { 0x1E45, 0x1E44 },
	{ 0x1E47, 0x1E46 }, { 0x1E49, 0x1E48 }, { 0x1E4B, 0x1E4A }, { 0x1E4D, 0x1E4C },
	{ 0x1E4F, 0x1E4E }, { 0x1E51, 0x1E50 }, { 0x1E53, 0x1E52 }, { 0x1E55, 0x1E54 },
	{ 0x1E57, 0x1E56 }, { 0x1E59, 0x1E58 }, { 0x1E5B, 0x1E5A }, { 0x1E5D, 0x1E5C },
	{ 0x1E5F, 0x1E5E }, { 0x1E61, 0x1E60 }, { 0x1E63, 0x1E62 }, { 0x1E65, 0x1E64 },
	{ 0x1E67, 0x1E66 }, { 0x1E69, 0x1E68 }, { 0x1E6B, 0x1E6A }, { 0x1E6D, 0x1E6C },
	{ 0x1E6F, 0x1E6E }, { 0x1E71, 0x1E70 }, { 0x1E73, 0x1E72 }, { 0x1E75, 0x1E74 },
	{ 0x1E77, 0x1E76 }, { 0x1E79, 0x1E78 }, { 0x1E7B, 0x1E7A }, { 0x1E7D, 0x1E7C },
	{ 0x1E7F, 0x1E7E }, { 0x1E81, 0x1E80 }, { 0x1E83, 0x1E82 }, { 0x1E85, 0x1E84 },
	{ 0x1E87, 0x1E86 }, { 0x1E89, 0x1E88 }, { 0x1E8B, 0x1E8A }, { 0x1E8D, 0x1E8C },
	{ 0x1E8F, 0x1E8E }, { 0x1E91, 0x1E90 }, { 0x1E93, 0x1E92 }, { 0x1E95, 0x1E94 },
	{ 0x1EA1, 0x1EA0 }, { 0x1EA3, 0x1EA2 }, { 0x1EA5, 0x1EA4 }, { 0x1EA7, 0x1EA6 },
	{ 0x1EA9, 0x1EA8 }, { 0x1EAB, 0x1EAA }, { 0x1EAD, 0x1EAC }, { 0x1EAF, 0x1EAE },
	{ 0x1EB1, 0x1EB0 }, { 0x1EB3, 0x1EB2 }, { 0x1EB5, 0x1EB4 }, { 0x1EB7, 0x1EB6 },
	{ 0x1EB9, 0x1EB8 }, { 0x1EBB, 0x1EBA }, { 0x1EBD, 0x1EBC }, { 0x1EBF, 0x1EBE },
	{ 0x1EC1, 0x1EC0 }, { 0x1EC3, 0x1EC2 }, { 0x1EC5, 0x1EC4 }, { 0x1EC7, 0x1EC6 },
	{ 0x1EC9, 0x1EC8 }, { 0x1ECB, 0x1ECA }, { 0x1ECD, 0x1ECC }, { 0x1ECF, 0x1ECE },
	{ 0x1ED1, 0x1ED0 }, { 0x1ED3, 0x1ED2 }, { 0x1ED5, 0x1ED4 }, { 0x1ED7, 0x1ED6 },
	{ 0x1ED9, 0x1ED8 }, { 0x1EDB, 0x1EDA }, { 0x1EDD, 0x1EDC }, { 0x1EDF, 0x1EDE },
	{ 0x1EE1, 0x1EE0 }, { 0x1EE3, 0x1EE2 }, { 0x1EE5, 0x1EE4 }, { 0x1EE7, 0x1EE6 },
	{ 0x1EE9, 0x1EE8 }, { 0x1EEB, 0x1EEA }, { 0x1EED, 0x1EEC }, { 0x1EEF, 0x1EEE },
	{ 0x1EF1, 0x1EF0 }, { 0x1EF3, 0x1EF2 }, { 0x1EF5, 0x1EF4 }, { 0x1EF7, 0x1EF6 },
	{ 0x1EF9, 0x1EF8 }, { 0x1F00, 0x1F08 }, { 0x1F01, 0x1F09 }, { 0x1F02, 0x1F0A },
	{ 0x1F03, 0x1F0B }, { 0x1F04, 0x1F0C }, { 0x1F05, 0x1F0D }, { 0x1F06, 0x1F0E },
	{ 0x1F07, 0x1F0F }, { 0x1F10, 0x1F18 }, { 0x1F11, 0x1F19 }, { 0x1F12, 0x1F1A },
	{ 0x1F13, 0x1F1B }, { 0x1F14, 0x1F1C }, { 0x1F15, 0x1F1D }, { 0x1F20, 0x1F28 },
	{ 0x1F21, 0x1F29 }, { 0x1F22, 0x1F2A }, { 0x1F23, 0x1F2B }, { 0x1F24, 0x1F2C },
	{ 0x1F25, 0x1F2D }, { 0x1F26, 0x1F2E }, { 0x1F27, 0x1F2F }, { 0x1F30, 0x1F38 },
	{ 0x1F31, 0x1F39 }, { 0x1F32, 0x1F3A }, { 0x1F33, 0x1F3B }, { 0x1F34, 0x1F3C },
	{ 0x1F35, 0x1F3D }, { 0x1F36, 0x1F3E }, { 0x1F37, 0x1F3F }, { 0x1F40, 0x1F48 },
	{ 0x1F41, 0x1F49 }, { 0x1F42, 0x1F4A }, { 0x1F43, 0x1F4B }, { 0x1F44, 0x1F4C },
	{ 0x1F45, 0x1F4D }, { 0x1F51, 0x1F59 }, { 0x1F53, 0x1F5B }, { 0x1F55, 0x1F5D },
	{ 0x1F57, 0x1F5F }, { 0x1F60, 0x1F68 }, { 0x1F61, 0x1F69 }, { 0x1F62, 0x1F6A },
	{ 0x1F63, 0x1F6B }, { 0x1F64, 0x1F6C }, { 0x1F65, 0x1F6D }, { 0x1F66, 0x1F6E },
	{ 0x1F67, 0x1F6F }, { 0x1F80, 0x1F88 }, { 0x1F81, 0x1F89 }, { 0x1F82, 0x1F8A },
	{ 0x1F83, 0x1F8B }, { 0x1F84, 0x1F8C }, { 0x1F85, 0x1F8D }, { 0x1F86, 0x1F8E },
	{ 0x1F87, 0x1F8F }, { 0x1F90, 0x1F98 }, { 0x1F91, 0x1F99 }, { 0x1F92, 0x1F9A },
	{ 0x1F93, 0x1F9B }, { 0x1F94, 0x1F9C }, { 0x1F95, 0x1F9D }, { 0x1F96, 0x1F9E },
	{ 0x1F97, 0x1F9F }, { 0x1FA0, 0x1FA8 }, { 0x1FA1, 0x1FA9 }, { 0x1FA2, 0x1FAA },
	{ 0x1FA3, 0x1FAB }, { 0x1FA4, 0x1FAC }, { 0x1FA5, 0x1FAD }, { 0x1FA6, 0x1FAE },
	{ 0x1FA7, 0x1FAF }, { 0x1FB0, 0x1FB8 }, { 0x1FB1, 0x1FB9 }, { 0x1FD0, 0x1FD8 },
	{ 0x1FD1, 0x1FD9 }, { 0x1FE0, 0x1FE8 }, { 0x1FE1, 0x1FE9 }, { 0x24D0, 0x24B6 },
	{ 0x24D1, 0x24B7 }, { 0x24D2, 0x24B8 }, { 0x24D3, 0x24B9 }, { 0x24D4, 0x24BA },
	{ 0x24D5, 0x24BB }, { 0x24D6, 0x24BC }, { 0x24D7, 0x24BD }, { 0x24D8, 0x24BE },
	{ 0x24D9, 0x24BF }, { 0x24DA, 0x24C0 }, { 0x24DB, 0x24C1 }, { 0x24DC, 0x24C2 },
	{ 0x24DD, 0x24C3 }, { 0x24DE, 0x24C4 }, { 0x24DF, 0x24C5 }, { 0x24E0, 0x24C6 },
	{ 0x24E1, 0x24C7 }, { 0x24E2, 0x24C8 }, { 0x24E3, 0x24C9 }, { 0x24E4, 0x24CA },
	{ 0x24E5, 0x24CB }, { 0x24E6, 0x24CC }, { 0x24E7, 0x24CD }, { 0x24E8, 0x24CE },
	{ 0x24E9, 0x24CF }, { 0xFF41, 0xFF21 }, { 0xFF42, 0xFF22 }, { 0xFF43, 0xFF23 },
	{ 0xFF44, 0xFF24 }, { 0xFF45, 0xFF25 }, { 0xFF46, 0xFF26 }, { 0xFF47, 0xFF27 },
	{ 0xFF48, 0xFF28 }, { 0xFF49, 0xFF29 }, { 0xFF4A, 0xFF2A }, { 0xFF4B, 0xFF2B },
	{ 0xFF4C, 0xFF2C }, { 0xFF4D, 0xFF2D }, { 0xFF4E, 0xFF2E }, { 0xFF4F, 0xFF2F },
	{ 0xFF50, 0xFF30 }, { 0xFF51, 0xFF31 }, { 0xFF52, 0xFF32 }, { 0xFF53, 0xFF33 },
	{ 0xFF54, 0xFF34 }, { 0xFF55, 0xFF35 }, { 0xFF56, 0xFF36 }, { 0xFF57, 0xFF37 },
	{ 0xFF58, 0xFF38 }, { 0xFF59, 0xFF39 }, { 0xFF5A, 0xFF3A },
};

const CharType upper_to_lower_table[665][2] = {
	{ 0x41, 0x61 }, { 0x42, 0x62 }, { 0x43, 0x63 }, { 0x44, 0x64 }, { 0x45, 0x65 }, { 0x46, 0x66 },
	{ 0x47, 0x67 }, { 0x48, 0x68 }, { 0x49, 0x69 }, { 0x4A, 0x6A }, { 0x4B, 0x6B }, { 0x4C, 0x6C },
	{ 0x4D, 0x6D }, { 0x4E, 0x6E }, { 0x4F, 0x6F }, { 0x50, 0x70 }, { 0x51, 0x71 }, { 0x52, 0x72 },
	{ 0x53, 0x73 }, { 0x54, 0x74 }, { 0x55, 0x75 }, { 0x56, 0x76 }, { 0x57, 0x77 }, { 0x58, 0x78 },
	{ 0x59, 0x79 }, { 0x5A, 0x7A }, { 0xC0, 0xE0 }, { 0xC1, 0xE1 }, { 0xC2, 0xE2 }, { 0xC3, 0xE3 },
	{ 0xC4, 0xE4 }, { 0xC5, 0xE5 }, { 0xC6, 0xE6 }, { 0xC7, 0xE7 }, { 0xC8, 0xE8 }, { 0xC9, 0xE9 },
	{ 0xCA, 0xEA }, { 0xCB, 0xEB }, { 0xCC, 0xEC }, { 0xCD, 0xED }, { 0xCE, 0xEE }, { 0xCF, 0xEF },
	{ 0xD0, 0xF0 }, { 0xD1, 0xF1 }, { 0xD2, 0xF2 }, { 0xD3, 0xF3 }, { 0xD4, 0xF4 }, { 0xD5, 0xF5 },
	{ 0xD6, 0xF6 }, { 0xD8, 0xF8 }, { 0xD9, 0xF9 }, { 0xDA, 0xFA }, { 0xDB, 0xFB }, { 0xDC, 0xFC },
	{ 0xDD, 0xFD }, { 0xDE, 0xFE }, { 0x100, 0x101 }, { 0x102, 0x103 }, { 0x104, 0x105 },
	{ 0x106, 0x107 }, { 0x108, 0x109 }, { 0x10A, 0x10B }, { 0x10C, 0x10D }, { 0x10E, 0x10F },
	{ 0x110, 0x111 }, { 0x112, 0x113 }, { 0x114, 0x115 }, { 0x116, 0x117 }, { 0x118, 0x119 },
	{ 0x11A, 0x11B }, { 0x11C, 0x11D }, { 0x11E, 0x11F }, { 0x120, 0x121 }, { 0x122, 0x123 },
	{ 0x124, 0x125 }, { 0x126, 0x127 }, { 0x128, 0x129 }, { 0x12A, 0x12B }, { 0x12C, 0x12D },
	{ 0x12E, 0x12F }, { 0x132, 0x133 }, { 0x134, 0x135 }, { 0x136, 0x137 }, { 0x139, 0x13A },
	{ 0x13B, 0x13C }, { 0x13D, 0x13E }, { 0x13F, 0x140 }, { 0x141, 0x142 }, { 0x143, 0x144 },
	{ 0x145, 0x146 }, { 0x147, 0x148 }, { 0x14A, 0x14B }, { 0x14C, 0x14D }, { 0x14E, 0x14F },
	{ 0x150, 0x151 }, { 0x152, 0x153 }, { 0x154, 0x155 }, { 0x156, 0x157 }, { 0x158, 0x159 },
	{ 0x15A, 0x15B }, { 0x15C, 0x15D }, { 0x15E, 0x15F }, { 0x160, 0x161 }, { 0x162, 0x163 },
	{ 0x164, 0x165 }, { 0x166, 0x167 }, { 0x168, 0x169 }, { 0x16A, 0x16B }, { 0x16C, 0x16D },
	{ 0x16E, 0x16F }, { 0x170, 0x171 }, { 0x172, 0x173 }, { 0x174, 0x175 }, { 0x176, 0x177 },
	{ 0x178, 0xFF }, { 0x179, 0x17A }, { 0x17B, 0x17C }, { 0x17D, 0x17E }, { 0x181, 0x253 },
	{ 0x182, 0x183 }, { 0x184, 0x185 }, { 0x186, 0x254 }, { 0x187, 0x188 }, { 0x18A, 0x257 },
	{ 0x18B, 0x18C }, { 0x18E, 0x258 }, { 0x18F, 0x259 }, { 0x190, 0x25B }, { 0x191, 0x192 },
	{ 0x193, 0x260 }, { 0x194, 0x263 }, { 0x196, 0x269 }, { 0x197, 0x268 }, { 0x198, 0x199 },
	{ 0x19C, 0x26F }, { 0x19D, 0x272 }, { 0x19F, 0x275 }, { 0x1A0, 0x1A1 }, { 0x1A2, 0x1A3 },
	{ 0x1A4, 0x1A5 }, { 0x1A7, 0x1A8 }, { 0x1A9, 0x283 }, { 0x1AC, 0x1AD }, { 0x1AE, 0x288 },
	{ 0x1AF, 0x1B0 }, { 0x1B1, 0x28A }, { 0x1B2, 0x28B }, { 0x1B3, 0x1B4 }, { 0x1B5, 0x1B6 },
	{ 0x1B7, 0x292 }, { 0x1B8, 0x1B9 }, { 0x1BC, 0x1BD }, { 0x1C4, 0x1C6 }, { 0x1C7, 0x1C9 },
	{ 0x1CA, 0x1CC }, { 0x1CD, 0x1CE }, { 0x1CF, 0x1D0 }, { 0x1D1, 0x1D2 }, { 0x1D3, 0x1D4 },
	{ 0x1D5, 0x1D6 }, { 0x1D7, 0x1D8 }, { 0x1D9, 0x1DA }, { 0x1DB, 0x1DC }, { 0x1DE, 0x1DF },
	{ 0x1E0, 0x1E1 }, { 0x1E2, 0x1E3 }, { 0x1E4, 0x1E5 }, { 0x1E6, 0x1E7 }, { 0x1E8, 0x1E9 },
	{ 0x1EA, 0x1EB }, { 0x1EC, 0x1ED }, { 0x1EE, 0x1EF }, { 0x1F1, 0x1F3 }, { 0x1F4, 0x1F5 },
	{ 0x1FA, 0x1FB }, { 0x1FC, 0x1FD }, { 0x1FE, 0x1FF }, { 0x200, 0x201 }, { 0x202, 0x203 },
	{ 0x204, 0x205 }, { 0x206, 0x207 }, { 0x208, 0x209 }, { 0x20A, 0x20B }, { 0x20C, 0x20D },
	{ 0x20E, 0x20F }, { 0x210, 0x211 }, { 0x212, 0x213 }, { 0x214, 0x215 }, { 0x216, 0x217 },
	{ 0x386, 0x3AC }, { 0x388, 0x3AD }, { 0x389, 0x3AE }, { 0x38A, 0x3AF }, { 0x38C, 0x3CC },
	{ 0x38E, 0x3CD }, { 0x38F, 0x3CE }, { 0x391, 0x3B1 }, { 0x392, 0x3B2 }, { 0x393, 0x3B3 },
	{ 0x394, 0x3B4 }, { 0x395, 0x3B5 }, { 0x396, 0x3B6 }, { 0x397, 0x3B7 }, { 0x398, 0x3B8 },
	{ 0x399, 0x3B9 }, { 0x39A, 0x3BA }, { 0x39B, 0x3BB }, { 0x39C, 0x3BC }, { 0x39D, 0x3BD },
	{ 0x39E, 0x3BE }, { 0x39F, 0x3BF }, { 0x3A0, 0x3C0 }, { 0x3A1, 0x3C1 }, { 0x3A3, 0x3C3 },
	{ 0x3A4, 0x3C4 }, { 0x3A5, 0x3C5 }, { 0x3A6, 0x3C6 }, { 0x3A7, 0x3C7 }, { 0x3A8, 0x3C8 },
	{ 0x3A9, 0x3C9 }, { 0x3AA, 0x3CA }, { 0x3AB, 0x3CB }, { 0x3E2, 0x3E3 }, { 0x3E4, 0x3E5 },
	{ 0x3E6, 0x3E7 }, { 0x3E8, 0x3E9 }, { 0x3EA, 0x3EB }, { 0x3EC, 0x3ED }, { 0x3EE, 0x3EF },
	{ 0x401, 0x451 }, { 0x402, 0x452 }, { 0x403, 0x453 }, { 0x404, 0x454 }, { 0x405, 0x455 },
	{ 0x406, 0x456 }, { 0x407, 0x457 }, { 0x408, 0x458 }, { 0x409, 0x459 }, { 0x40A, 0x45A },
	{ 0x40B, 0x45B }, { 0x40C, 0x45C }, { 0x40E, 0x45E }, { 0x40F, 0x45F }, { 0x410, 0x430 },
	{ 0x411, 0x431 }, { 0x412, 0x432 }, { 0x413, 0x433 }, { 0x414, 0x434 }, { 0x415, 0x435 },
	{ 0x416, 0x436 }, { 0x417, 0x437 }, { 0x418, 0x438 }, { 0x419, 0x439 }, { 0x41A, 0x43A },
	{ 0x41B, 0x43B }, { 0x41C, 0x43C }, { 0x41D, 0x43D }, { 0x41E, 0x43E }, { 0x41F, 0x43F },
	{ 0x420, 0x440 }, { 0x421, 0x441 }, { 0x422, 0x442 }, { 0x423, 0x443 }, { 0x424, 0x444 },
	{ 0x425, 0x445 }, { 0x426, 0x446 }, { 0x427, 0x447 }, { 0x428, 0x448 }, { 0x429, 0x449 },
	{ 0x42A, 0x44A }, { 0x42B, 0x44B }, { 0x42C, 0x44C }, { 0x42D, 0x44D }, { 0x42E, 0x44E },
	{ 0x42F, 0x44F }, { 0x460, 0x461 }, { 0x462, 0x463 }, { 0x464, 0x465 }, { 0x466, 0x467 },
	{ 0x468, 0x469 }, { 0x46A, 0x46B }, { 0x46C, 0x46D }, { 0x46E, 0x46F }, { 0x470, 0x471 },
	{ 0x472, 0x473 }, { 0x474, 0x475 }, { 0x476, 0x477 }, { 0x478, 0x479 }, { 0x47A, 0x47B },
	{ 0x47C, 0x47D }, { 0x47E, 0x47F }, { 0x480, 0x481 }, { 0x490, 0x491 }, { 0x492, 0x493 },
	{ 0x494, 0x495 }, { 0x496, 0x497 }, { 0x498, 0x499 }, { 0x49A, 0x49B }, { 0x49C, 0x49D },
	{ 0x49E, 0x49F }, { 0x4A0, 0x4A1 }, { 0x4A2, 0x4A3 }, { 0x4A4, 0x4A5 }, { 0x4A6, 0x4A7 },
	{ 0x4A8, 0x4A9 }, { 0x4AA, 0x4AB }, { 0x4AC, 0x4AD }, { 0x4AE, 0x4AF }, { 0x4B0, 0x4B1 },
	{ 0x4B2, 0x4B3 }, { 0x4B4, 0x4B5 }, { 0x4B6, 0x4B7 }, { 0x4B8, 0x4B9 }, { 0x4BA, 0x4BB },
	{ 0x4BC, 0x4BD }, { 0x4BE, 0x4BF }, { 0x4C1, 0x4C2 }, { 0x4C3, 0x4C4 }, { 0x4C7, 0x4C8 },
	{ 0x4CB, 0x4CC }, { 0x4D0, 0x4D1 }, { 0x4D2, 0x4D3 }, { 0x4D4, 0x4D5 }, { 0x4D6, 0x4D7 },
	{ 0x4D8, 0x4D9 }, { 0x4DA, 0x4DB }, { 0x4DC, 0x4DD }, { 0x4DE, 0x4DF }, { 0x4E0, 0x4E1 },
	{ 0x4E2, 0x4E3 }, { 0x4E4, 0x4E5 }, { 0x4E6, 0x4E7 }, { 0x4E8, 0x4E9 }, { 0x4EA, 0x4EB },
	{ 0x4EE, 0x4EF }, { 0x4F0, 0x4F1 }, { 0x4F2, 0x4F3 }, { 0x4F4, 0x4F5 }, { 0x4F8, 0x4F9 },
	{ 0x531, 0x561 }, { 0x532, 0x562 }, { 0x533, 0x563 }, { 0x534, 0x564 }, { 0x535, 0x565 },
	{ 0x536, 0x566 }, { 0x537, 0x567 }, { 0x538, 0x568 }, { 0x539, 0x569 }, { 0x53A, 0x56A },
	{ 0x53B, 0x56B }, { 0x53C, 0x56C }, { 0x53D, 0x56D }, { 0x53E, 0x56E }, { 0x53F, 0x56F },
	{ 0x540, 0x570 }, { 0x541, 0x571 }, { 0x542, 0x572 }, { 0x543, 0x573 }, { 0x544, 0x574 },
	{ 0x545, 0x575 }, { 0x546, 0x576 }, { 0x547, 0x577 }, { 0x548, 0x578 }, { 0x549, 0x579 },
	{ 0x54A, 0x57A }, { 0x54B, 0x57B }, { 0x54C, 0x57C }, { 0x54D, 0x57D }, { 0x54E, 0x57E },
	{ 0x54F, 0x57F }, { 0x550, 0x580 }, { 0x551, 0x581 }, { 0x552, 0x582 }, { 0x553, 0x583 },
	{ 0x554, 0x584 }, { 0x555, 0x585 }, { 0x556, 0x586 }, { 0x10A0, 0x10D0 }, { 0x10A1, 0x10D1 },
	{ 0x10A2, 0x10D2 }, { 0x10A3, 0x10D3 }, { 0x10A4, 0x10D4 }, { 0x10A5, 0x10D5 },
	{ 0x10A6, 0x10D6 }, { 0x10A7, 0x10D7 }, { 0x10A8, 0x10D8 }, { 0x10A9, 0x10D9 },
	{ 0x10AA, 0x10DA }, { 0x10AB, 0x10DB }, { 0x10AC, 0x10DC }, { 0x10AD, 0x10DD },
	{ 0x10AE, 0x10DE }, { 0x10AF, 0x10DF }, { 0x10B0, 0x10E0 }, { 0x10B1, 0x10E1 },
	{ 0x10B2, 0x10E2 }, { 0x10B3, 0x10E3 }, { 0x10B4, 0x10E4 }, { 0x10B5, 0x10E5 },
	{ 0x10B6, 0x10E6 }, { 0x10B7, 0x10E7 }, { 0x10B8, 0x10E8 }, { 0x10B9, 0x10E9 },
	{ 0x10BA, 0x10EA }, { 0x10BB, 0x10EB }, { 0x10BC, 0x10EC }, { 0x10BD, 0x10ED },
	{ 0x10BE, 0x10EE }, { 0x10BF, 0x10EF }, { 0x10C0, 0x10F0 }, { 0x10C1, 0x10F1 },
	{ 0x10C2, 0x10F2 }, { 0x10C3, 0x10F3 }, { 0x10C4, 0x10F4 }, { 0x10C5, 0x10F5 },
	{ 0x1E00, 0x1E01 }, { 0x1E02, 0x1E03 }, { 0x1E04, 0x1E05 }, { 0x1E06, 0x1E07 },
	{ 0x1E08, 0x1E09 }, { 0x1E0A, 0x1E0B }, { 0x1E0C, 0x1E0D }, { 0x1E0E, 0x1E0F },
	{ 0x1E10, 0x1E11 }, { 0x1E12, 0x1E13 }, { 0x1E14, 0x1E15 }, { 0x1E16, 0x1E17 },
	{ 0x1E18, 0x1E19 }, { 0x1E1A, 0x1E1B }, { 0x1E1C, 0x1E1D }, { 0x1E1E, 0x1E1F },
	{ 0x1E20, 0x1E21 }, { 0x1E22, 0x1E23 }, { 0x1E24, 0x1E25 }, { 0x1E26, 0x1E27 },
	{ 0x1E28, 0x1E29 }, { 0x1E2A, 0x1E2B }, { 0x1E2C, 0x1E2D }, { 0x1E2E, 0x1E2F },
	{ 0x1E30, 0x1E31 }, { 0x1E32, 0x1E33 }, { 0x1E34, 0x1E35 }, { 0x1E36, 0x1E37 },
	{ 0x1E38, 0x1E39 }, { 0x1E3A, 0x1E3B }, { 0x1E3C, 0x1E3D }, { 0x1E3E, 0x1E3F },
	{ 0x1E40, 0x1E41 }, { 0x1E42, 0x1E43 }, { 0x1E44, 0x1E45 }, { 0x1E46, 0x1E47 },
	{ 0x1E48, 0x1E49 }, { 0x1E4A, 0x1E4B }, { 0x1E4C, 0x1E4D }, { 0x1E4E, 0x1E4F },
	{ 0x1E50, 0x1E51 }, { 0x1E52, 0x1E53 }, { 0x1E54, 0x1E55 }, { 0x1E56, 0x1E57 },
	{ 0x1E58, 0x1E59 }, { 0x1E5A, 0x1E5B }, { 0x1E5C, 0x1E5D }, { 0x1E5E, 0x1E5F },
	{ 0x1E60, 0x1E61 }, { 0x1E62, 0x1E63 }, { 0x1E64, 0x1E65 }, { 0x1E66, 0x1E67 },
	{ 0x1E68, 0x1E69 }, { 0x1E6A, 0x1E6B }, { 0x1E6C, 0x1E6D }, { 0x1E6E, 0x1E6F },
	{ 0x1E70, 0x1E71 }, { 0x1E72, 0x1E73 }, { 0x1E74, 0x1E75 }, { 0x1E76, 0x1E77 },
	{ 0x1E78, 0x1E79 }, { 0x1E7A, 0x1E7B }, { 0x1E7C, 0x1E7D }, { 0x1E7E, 0x1E7F },
	{ 0x1E80, 0x1E81 }, { 0x1E82, 0x1E83 }, { 0x1E84, 0x1E85 }, { 0x1E86, 0x1E87 },
	{ 0x1E88, 0x1E89 }, { 0x1E8A, 0x1E8B }, { 0x1E8C, 0x1E8D }, { 0x1E8E, 0x1E8F },
	{ 0x1E90, 0x1E91 }, { 0x1E92, 0x1E93 }, { 0x1E94, 0x1E95 }, { 0x1EA0, 0x1EA1 },
	{ 0x1EA2, 0x1EA3 }, { 0x1EA4, 0x1EA5 }, { 0x1EA6, 0x1EA7 }, { 0x1EA8, 0x1EA9 },
	{ 0x1EAA, 0x1EAB }, { 0x1EAC, 0x1EAD }, { 0x1EAE, 0x1EAF }, { 0x1EB0, 0x1EB1 },
	{ 0x1EB2, 0x1EB3 }, { 0x1EB4, 0x1EB5 }, { 0x1EB6, 0x1EB7 }, { 0x1EB8, 0x1EB9 },
	{ 0x1EBA, 0x1EBB }, { 0x1EBC, 0x1EBD }, { 0x1EBE, 0x1EBF }, { 0x1EC0, 0x1EC1 },
	{ 0x1EC2, 0x1EC3 }, { 0x1EC4, 0x1EC5 }, { 0x1EC6, 0x1EC7 }, { 0x1EC8, 0x1EC9 },
	{ 0x1ECA, 0x1ECB }, { 0x1ECC, 0x1ECD }, { 0x1ECE, 0x1ECF }, { 0x1ED0, 0x1ED1 },
	{ 0x1ED2, 0x1ED3 }, { 0x1ED4, 0x1ED5 }, { 0x1ED6, 0x1ED7 }, { 0x1ED8, 0x1ED9 },
	{ 0x1EDA, 0x1EDB }, { 0x1EDC, 0x1EDD }, { 0x1EDE, 0x1EDF }, { 0x1EE0, 0x1EE1 },
	{ 0x1EE2, 0x1EE3 }, { 0x1EE4, 0x1EE5 }, { 0x1EE6, 0x1EE7 }, { 0x1EE8, 0x1EE9 },
	{ 0x1EEA, 0x1EEB }, { 0x1EEC, 0x1EED }, { 0x1EEE, 0x1EEF }, { 0x1EF0, 0x1EF1 },
	{ 0x1EF2, 0x1EF3 }, { 0x1EF4, 0x1EF5 }, { 0x1EF6, 0x1EF7 }, { 0x1EF8, 0x1EF9 },
	{ 0x1F08, 0x1F00 }, { 0x1F09, 0x1F01 }, { 0x1F0A, 0x1F02 }, { 0x1F0B, 0x1F03 },
	{ 0x1F0C, 0x1F04 }, { 0x1F0D, 0x1F05 }, { 0x1F0E, 0x1F06 }, { 0x1F0F, 0x1F07 },
	{ 0x1F18, 0x1F10 }, { 0x1F19, 0x1F11 }, { 0x1F1A, 0x1F12 }, { 0x1F1B, 0x1F13 },
	{ 0x1F1C, 0x1F14 }, { 0x1F1D, 0x1F15 }, { 0x1F28, 0x1F20 }, { 0x1F29, 0x1F21 },
	{ 0x1F2A, 0x1F22 }, { 0x1F2B, 0x1F23 }, { 0x1F2C, 0x1F24 }, { 0x1F2D, 0x1F25 },
	{ 0x1F2E, 0x1F26 }, { 0x1F2F, 0x1F27 }, { 0x1F38, 0x1F30 }, { 0x1F39, 0x1F31 },
	{ 0x1F3A, 0x1F32 }, { 0x1F3B, 0x1F33 }, { 0x1F3C, 0x1F34 }, { 0x1F3D, 0x1F35 },
	{ 0x1F3E, 0x1F36 }, { 0x1F3F, 0x1F37 }, { 0x1F48, 0x1F40 }, { 0x1F49, 0x1F41 },
	{ 0x1F4A, 0x1F42 }, { 0x1F4B, 0x1F43 }, { 0x1F4C, 0x1F44 }, { 0x1F4D, 0x1F45 },
	{ 0x1F59, 0x1F51 }, { 0x1F5B, 0x1F53 }, { 0x1F5D, 0x1F55 }, { 0x1F5F, 0x1F57 },
	{ 0x1F68, 0x1F60 }, { 0x1F69, 0x1F61 }, { 0x1F6A, 0x1F62 }, { 0x1F6B, 0x1F63 },
	{ 0x1F6C, 0x1F64 }, { 0x1F6D, 0x1F65 }, { 0x1F6E, 0x1F66 }, { 0x1F6F, 0x1F67 },
	{ 0x1F88, 0x1F80 }, { 0x1F89, 0x1F81 }, { 0x1F8A, 0x1F82 }, { 0x1F8B, 0x1F83 },
	{ 0x1F8C, 0x1F84 }, { 0x1F8D, 0x1F85 }, { 0x1F8E, 0x1F86 }, { 0x1F8F, 0x1F87 },
	{ 0x1F98, 0x1F90 }, { 0x1F99, 0x1F91 }, { 0x1F9A, 0x1F92 }, { 0x1F9B, 0x1F93 },
	{ 0x1F9C, 0x1F94 }, { 0x1F9D, 0x1F95 }, { 0x1F9E, 0x1F96 }, { 0x1F9F, 0x1F97 },
	{ 0x1FA8, 0x1FA0 }, { 0x1FA9, 0x1FA1 }, { 0x1FAA, 0x1FA2 }, { 0x1FAB, 0x1FA3 },
	{ 0x1FAC, 0x1FA4 }, { 0x1FAD, 0x1FA5 }, { 0x1FAE, 0x1FA6 }, { 0x1FAF, 0x1FA7 },
	{ 0x1FB8, 0x1FB0 }, { 0x1FB9, 0x1FB1 }, { 0x1FD8, 0x1FD0 }, { 0x1FD9, 0x1FD1 },
	{ 0x1FE8, 0x1FE0 }, { 0x1FE9, 0x1FE1 }, { 0x24B6, 0x24D0 }, { 0x24B7, 0x24D1 },
	{ 0x24B8, 0x24D2 }, { 0x24B9, 0x24D3 }, { 0x24BA, 0x24D4 }, { 0x24BB, 0x24D5 },
	{ 0x24BC, 0x24D6 }, { 0x24BD, 0x24D7 }, { 0x24BE, 0x24D8 }, { 0x24BF, 0x24D9 },
	{ 0x24C0, 0x24DA }, { 0x24C1, 0x24DB }, { 0x24C2, 0x24DC }, { 0x24C3, 0x24DD },
	{ 0x24C4, 0x24DE }, { 0x24C5, 0x24DF }, { 0x24C6, 0x24E0 }, { 0x24C7, 0x24E1 },
	{ 0x24C8, 0x24E2 }, { 0x24C9, 0x24E3 }, { 0x24CA, 0x24E4 }, { 0x24CB, 0x24E5 },
	{ 0x24CC, 0x24E6 }, { 0x24CD, 0x24E7 }, { 0x24CE, 0x24E8 }, { 0x24CF, 0x24E9 },
	{ 0xFF21, 0xFF41 }, { 0xFF22, 0xFF42 }, { 0xFF23, 0xFF43 }, { 0xFF24, 0xFF44 },
	{ 0xFF25, 0xFF45 }, { 0xFF26, 0xFF46 }, { 0xFF27, 0xFF47 }, { 0xFF28, 0xFF48 },
	{ 0xFF29, 0xFF49 }, { 0xFF2A, 0xFF4A }, { 0xFF2B, 0xFF4B }, { 0xFF2C, 0xFF4C },
	{ 0xFF2D, 0xFF4D }, { 0xFF2E, 0xFF4E }, { 0xFF2F, 0xFF4F }, { 0xFF30, 0xFF50 },
	{ 0xFF31, 0xFF51 }, { 0xFF32, 0xFF52 }, { 0xFF33, 0xFF53 }, { 0xFF34, 0xFF54 },
	{ 0xFF35, 0xFF55 }, { 0xFF36, 0xFF56 }, { 0xFF37, 0xFF57 }, { 0xFF38, 0xFF58 },
	{ 0xFF39, 0xFF59 }, { 0xFF3A, 0xFF5A },
};

static CharType find_in_case_table(const CharType (*p_table)[2], int p_rows, CharType p_char) {
	int low = 0;
	int high = p_rows - 1;
	while (low <= high) {
		int middle = (low + high) / 2;
		if (p_char < p_table[middle][0]) {
			high = middle - 1;
		} else if (p_char > p_table[middle][0]) {
			low = middle + 1;
		} else {
			return p_table[middle][1];
		}
	}
	return p_char;
}

// Below 0x80 the tables hold only the 26 Latin letters: plain text needs no search.
CharType find_upper(CharType p_char) {
	if (p_char < 0x80) {
		return p_char >= 'a' && p_char <= 'z' ? p_char - ('a' - 'A') : p_char;
	}
	return find_in_case_table(lower_to_upper_table, LOWER_TO_UPPER_TABLE_SIZE, p_char);
}

CharType find_lower(CharType p_char) {
	if (p_char < 0x80) {
		return p_char >= 'A' && p_char <= 'Z' ? p_char + ('a' - 'A') : p_char;
	}
	return find_in_case_table(upper_to_lower_table, UPPER_TO_LOWER_TABLE_SIZE, p_char);
}

// ---- ByteString ----

ByteString::ByteString(const char *p_cstr) {
	if (!p_cstr || !p_cstr[0]) {
		return;
	}
	size_t len = strlen(p_cstr);
	ERR_FAIL_COND(int64_t(len) >= MAX_ELEMENTS);
	if (_cowdata.resize(int(len) + 1) != OK) {
		return;
	}
	memcpy(_cowdata.ptrw(), p_cstr, len + 1);
}

ByteString::ByteString(const char *p_cstr, int p_len) {
	if (!p_cstr || p_len <= 0) {
		return;
	}
	ERR_FAIL_COND(int64_t(p_len) >= MAX_ELEMENTS);
	if (_cowdata.resize(p_len + 1) != OK) {
		return;
	}
	char *dst = _cowdata.ptrw();
	memcpy(dst, p_cstr, size_t(p_len));
	dst[p_len] = 0;
}

bool ByteString::operator==(const ByteString &p_other) const {
	int len = length();
	if (len != p_other.length()) {
		return false;
	}
	return len == 0 || memcmp(get_data(), p_other.get_data(), size_t(len)) == 0;
}

bool ByteString::operator<(const ByteString &p_other) const {
	// Bytes compare as unsigned, like strcmp; a proper prefix orders first.
	return strcmp(get_data(), p_other.get_data()) < 0;
}

// ---- Construction and assignment ----

void String::copy_from(const char *p_cstr) {
	if (!p_cstr || !p_cstr[0]) {
		resize(0);
		return;
	}
	size_t len = strlen(p_cstr);
	if (unlikely(int64_t(len) >= MAX_ELEMENTS)) {
		resize(0);
		ERR_FAIL_COND(int64_t(len) >= MAX_ELEMENTS);
	}
	if (resize(int(len) + 1) != OK) {
		// The buffer may still hold the old text at its old size; nothing may be written
		// past it, and a half-replaced text would mislead.
		resize(0);
		return;
	}
	CharType *dst = ptrw();
	const signed char *src = reinterpret_cast<const signed char *>(p_cstr);
	for (size_t i = 0; i < len; i++) {
		dst[i] = CharType(src[i]);
	}
	dst[len] = 0;
}

void String::copy_from_c32(const CharType *p_chars) {
	if (!p_chars || !p_chars[0]) {
		resize(0);
		return;
	}
	int64_t len = 0;
	while (p_chars[len]) {
		len++;
	}
	if (unlikely(len >= MAX_ELEMENTS)) {
		resize(0);
		ERR_FAIL_COND(len >= MAX_ELEMENTS);
	}
	copy_from_chars_unchecked(p_chars, int(len));
}

void String::copy_from_chars(const CharType *p_chars, int p_count) {
	if (!p_chars || p_count == 0 || p_chars[0] == 0) {
		resize(0);
		return;
	}
	if (p_count < 0) {
		copy_from_c32(p_chars);
		return;
	}
	// A 0 inside the range ends the text, as it would for every reader of the result.
	for (int i = 0; i < p_count; i++) {
		if (p_chars[i] == 0) {
			p_count = i;
			break;
		}
	}
	if (unlikely(int64_t(p_count) >= MAX_ELEMENTS)) {
		resize(0);
		ERR_FAIL_COND(int64_t(p_count) >= MAX_ELEMENTS);
	}
	copy_from_chars_unchecked(p_chars, p_count);
}

void String::copy_from_chars_unchecked(const CharType *p_chars, int p_len) {
	// Characters taken from this string's own buffer must survive the resize: holding a
	// share of the old buffer makes the resize copy instead of moving it.
	String keep;
	const CharType *own = ptr();
	if (own && p_chars >= own && p_chars < own + size()) {
		keep = *this;
	}
	if (resize(p_len + 1) != OK) {
		resize(0);
		return;
	}
	CharType *dst = ptrw();
	memmove(dst, p_chars, size_t(p_len) * sizeof(CharType));
	dst[p_len] = 0;
}

CharType *String::_start_text(int p_length) {
	typedef CowBuffer<CharType> Buffer;
	const uint64_t elements = uint64_t(p_length) + 1;
	if (!_cowdata._ptr && elements * sizeof(CharType) <= Buffer::MAX_ALLOC_BYTES) {
		// The block resize would make for an empty buffer, without its general steps.
		void *mem = Memory::alloc_static(Buffer::_get_alloc_size(size_t(elements)), true);
		if (likely(mem)) {
			CharType *data = static_cast<CharType *>(mem);
			*Buffer::_refcount_of(data) = 1;
			*Buffer::_size_of(data) = uint32_t(elements);
			data[p_length] = 0;
			_cowdata._ptr = data;
			return data;
		}
	}
	if (resize(p_length + 1) != OK) {
		return nullptr;
	}
	CharType *data = ptrw();
	data[p_length] = 0;
	return data;
}

String String::chr(CharType p_char) {
	String s;
	if (p_char == 0) {
		return s;
	}
	if (s.resize(2) != OK) {
		return s;
	}
	CharType *dst = s.ptrw();
	dst[0] = p_char;
	dst[1] = 0;
	return s;
}

String &String::operator=(const char *p_cstr) {
	copy_from(p_cstr);
	return *this;
}

String String::assign_and_copy(String &p_dest, const String &p_source) {
	p_dest = p_source;
	return p_dest;
}

// ---- Appending and joining ----

// A small block that must move is copied into a fresh one rather than reallocated: the
// C library's realloc takes its slow general path for that, where a fresh small block
// comes from the thread's cache. A shared block is copied once, at the new size, instead
// of copied and then grown. Large blocks keep realloc, which can grow them in place.
Error String::_grow_for_append(int p_size) {
	constexpr size_t SMALL_BLOCK_BYTES = 1024;
	const int current = size();
	if (_cowdata._grow_in_place(current, p_size)) {
		return OK;
	}
	if (current == 0 || p_size <= current || CowBuffer<CharType>::_get_alloc_size(size_t(p_size)) > SMALL_BLOCK_BYTES) {
		return resize(p_size);
	}
	String grown;
	const Error err = grown.resize(p_size);
	if (err != OK) {
		return err;
	}
	memcpy(grown._cowdata._ptr, _cowdata._ptr, size_t(current) * sizeof(CharType));
	*this = std::move(grown);
	return OK;
}

String &String::operator+=(const String &p_str) {
	if (empty()) {
		*this = p_str;
		return *this;
	}
	if (p_str.empty()) {
		return *this;
	}
	const int old_length = length();
	const int source_size = p_str.size();
	ERR_FAIL_COND_V(int64_t(old_length) + source_size > MAX_ELEMENTS, *this);
	if (p_str.ptr() == ptr()) {
		// Appending a string to itself (or to a share of itself): the share keeps the
		// source readable after the resize.
		const String source = p_str;
		if (_grow_for_append(old_length + source_size) != OK) {
			return *this;
		}
		memcpy(ptrw() + old_length, source.ptr(), size_t(source_size) * sizeof(CharType));
		return *this;
	}
	// Another buffer: growing ours leaves it as it is.
	if (_grow_for_append(old_length + source_size) != OK) {
		return *this;
	}
	// The source's elements end in its terminator, which becomes ours.
	memcpy(ptrw() + old_length, p_str.ptr(), size_t(source_size) * sizeof(CharType));
	return *this;
}

String &String::operator+=(const char *p_cstr) {
	if (!p_cstr || !p_cstr[0]) {
		return *this;
	}
	const int old_length = length();
	const size_t len = strlen(p_cstr);
	ERR_FAIL_COND_V(int64_t(old_length) + int64_t(len) + 1 > MAX_ELEMENTS, *this);
	if (_grow_for_append(old_length + int(len) + 1) != OK) {
		return *this;
	}
	CharType *dst = ptrw() + old_length;
	const signed char *src = reinterpret_cast<const signed char *>(p_cstr);
	for (size_t i = 0; i < len; i++) {
		dst[i] = CharType(src[i]);
	}
	dst[len] = 0;
	return *this;
}

String &String::operator+=(CharType p_char) {
	// A 0 inside the text would end it early for every reader that walks to the
	// terminator, while length() still counted past it.
	if (p_char == 0) {
		return *this;
	}
	const int old_size = size();
	const int new_size = old_size ? old_size + 1 : 2;
	ERR_FAIL_COND_V(int64_t(new_size) > MAX_ELEMENTS, *this);
	if (_grow_for_append(new_size) != OK) {
		return *this;
	}
	CharType *dst = ptrw();
	dst[new_size - 1] = 0;
	dst[new_size - 2] = p_char;
	return *this;
}

// Widens p_len bytes as signed values, as copy_from does.
static void widen_bytes(CharType *r_dst, const char *p_src, size_t p_len) {
	const signed char *src = reinterpret_cast<const signed char *>(p_src);
	for (size_t i = 0; i < p_len; i++) {
		r_dst[i] = CharType(src[i]);
	}
}

String String::operator+(const String &p_str) const & {
	if (p_str.empty()) {
		return *this;
	}
	if (empty()) {
		return p_str;
	}
	const int old_length = length();
	const int source_size = p_str.size();
	ERR_FAIL_COND_V(int64_t(old_length) + source_size > MAX_ELEMENTS, *this);
	String res;
	if (res.resize(old_length + source_size) != OK) {
		return *this;
	}
	CharType *dst = res.ptrw();
	memcpy(dst, ptr(), size_t(old_length) * sizeof(CharType));
	// The source's elements end in its terminator, which becomes the result's.
	memcpy(dst + old_length, p_str.ptr(), size_t(source_size) * sizeof(CharType));
	return res;
}

String String::operator+(const String &p_str) && {
	*this += p_str;
	return std::move(*this);
}

String String::operator+(const char *p_cstr) const & {
	if (!p_cstr || !p_cstr[0]) {
		return *this;
	}
	const int old_length = length();
	const size_t len = strlen(p_cstr);
	ERR_FAIL_COND_V(int64_t(old_length) + int64_t(len) + 1 > MAX_ELEMENTS, *this);
	String res;
	if (res.resize(old_length + int(len) + 1) != OK) {
		return *this;
	}
	CharType *dst = res.ptrw();
	if (old_length > 0) {
		memcpy(dst, ptr(), size_t(old_length) * sizeof(CharType));
	}
	widen_bytes(dst + old_length, p_cstr, len);
	dst[old_length + len] = 0;
	return res;
}

String String::operator+(const char *p_cstr) && {
	*this += p_cstr;
	return std::move(*this);
}

String operator+(const char *p_cstr, const String &p_str) {
	if (!p_cstr || !p_cstr[0]) {
		return p_str;
	}
	const size_t len = strlen(p_cstr);
	const int source_size = p_str.empty() ? 1 : p_str.size();
	ERR_FAIL_COND_V(int64_t(len) + source_size > MAX_ELEMENTS, String(p_cstr));
	String res;
	if (res.resize(int(len) + source_size) != OK) {
		return String(p_cstr);
	}
	CharType *dst = res.ptrw();
	widen_bytes(dst, p_cstr, len);
	if (p_str.empty()) {
		dst[len] = 0;
	} else {
		memcpy(dst + len, p_str.ptr(), size_t(source_size) * sizeof(CharType));
	}
	return res;
}

String String::quote(const String &p_quote) const {
	return p_quote + *this + p_quote;
}

// Adds p_count copies of p_pad in front of (p_left) or behind the text, in one allocation.
static String pad_string(const String &p_str, int p_min_length, const String &p_pad, bool p_left) {
	const int64_t count = int64_t(p_min_length) - p_str.length();
	const int pad_length = p_pad.length();
	if (count <= 0 || pad_length == 0) {
		return p_str;
	}
	const int64_t total = p_str.length() + count * pad_length;
	ERR_FAIL_COND_V(total + 1 > MAX_ELEMENTS, p_str);
	String res;
	if (res.resize(int(total) + 1) != OK) {
		return p_str;
	}
	CharType *dst = res.ptrw();
	const size_t text_bytes = size_t(p_str.length()) * sizeof(CharType);
	const size_t pad_bytes = size_t(pad_length) * sizeof(CharType);
	CharType *pads = p_left ? dst : dst + p_str.length();
	for (int64_t i = 0; i < count; i++) {
		memcpy(pads + i * pad_length, p_pad.ptr(), pad_bytes);
	}
	if (text_bytes) {
		memcpy(p_left ? dst + count * pad_length : dst, p_str.ptr(), text_bytes);
	}
	dst[total] = 0;
	return res;
}

String String::lpad(int p_min_length, const String &p_character) const {
	return pad_string(*this, p_min_length, p_character, true);
}

String String::rpad(int p_min_length, const String &p_character) const {
	return pad_string(*this, p_min_length, p_character, false);
}

// ---- Comparison ----

bool String::operator==(const String &p_str) const {
	const int len = length();
	if (len != p_str.length()) {
		return false;
	}
	if (len == 0 || ptr() == p_str.ptr()) {
		return true;
	}
	return memcmp(ptr(), p_str.ptr(), size_t(len) * sizeof(CharType)) == 0;
}

bool String::operator==(const char *p_cstr) const {
	const size_t len = p_cstr ? strlen(p_cstr) : 0;
	if (len != size_t(length())) {
		return false;
	}
	if (len == 0) {
		return true;
	}
	const CharType *s = ptr();
	const signed char *c = reinterpret_cast<const signed char *>(p_cstr);
	for (size_t i = 0; i < len; i++) {
		if (s[i] != CharType(c[i])) {
			return false;
		}
	}
	return true;
}

bool operator==(const char *p_cstr, const String &p_str) {
	return p_str == p_cstr;
}

bool operator!=(const char *p_cstr, const String &p_str) {
	return !(p_str == p_cstr);
}

// Three-way comparison, character by character after p_fold: the empty text comes first,
// and a text comes before every longer text it begins.
template <class Fold>
static signed char compare_texts(const String &p_a, const String &p_b, Fold p_fold) {
	if (p_a.empty() && p_b.empty()) {
		return 0;
	} else if (p_a.empty()) {
		return -1;
	} else if (p_b.empty()) {
		return 1;
	}
	const CharType *a = p_a.c_str();
	const CharType *b = p_b.c_str();
	while (true) {
		if (*a == 0 && *b == 0) {
			return 0;
		} else if (*a == 0) {
			return -1;
		} else if (*b == 0) {
			return 1;
		}
		const CharType fa = p_fold(*a);
		const CharType fb = p_fold(*b);
		if (fa < fb) {
			return -1;
		} else if (fa > fb) {
			return 1;
		}
		a++;
		b++;
	}
}

namespace {

struct UpperChar {
	CharType operator()(CharType p_char) const { return find_upper(p_char); }
};

} // namespace

// compare_texts with no folding, for the ordered maps and sorts keyed by text: the same
// order, but a run of equal characters is passed four at a time. Both buffers hold at
// least the shorter length plus its terminator, so every block read stays inside them; a
// 0 inside a text ends the comparison there, as it does in compare_texts.
static signed char compare_texts_exact(const String &p_a, const String &p_b) {
	const int len_a = p_a.length();
	const int len_b = p_b.length();
	if (len_a == 0 || len_b == 0) {
		return len_a == len_b ? 0 : (len_a == 0 ? -1 : 1);
	}
	const CharType *a = p_a.ptr();
	const CharType *b = p_b.ptr();
	const int common = len_a < len_b ? len_a : len_b;
	int i = 0;
#if defined(__SSE2__)
	const __m128i zero = _mm_setzero_si128();
	for (; i + 4 <= common; i += 4) {
		const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
		const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
		const __m128i same_not_end = _mm_andnot_si128(_mm_cmpeq_epi32(va, zero), _mm_cmpeq_epi32(va, vb));
		if (_mm_movemask_epi8(same_not_end) != 0xFFFF) {
			break;
		}
	}
#endif
	while (a[i] == b[i] && a[i] != 0) {
		i++;
	}
	if (a[i] == b[i]) {
		return 0;
	} else if (a[i] == 0) {
		return -1;
	} else if (b[i] == 0) {
		return 1;
	}
	return a[i] < b[i] ? -1 : 1;
}

bool String::operator<(const String &p_str) const {
	return compare_texts_exact(*this, p_str) < 0;
}

signed char String::casecmp_to(const String &p_str) const {
	return compare_texts_exact(*this, p_str);
}

signed char String::nocasecmp_to(const String &p_str) const {
	return compare_texts(*this, p_str, UpperChar());
}

// ---- Hash ----

uint32_t String::hash(const CharType *p_chars, int p_len) {
	uint32_t h = 5381;
	for (int i = 0; i < p_len; i++) {
		h = (h << 5) + h + uint32_t(p_chars[i]);
	}
	return h;
}

uint32_t String::hash(const char *p_cstr) {
	uint32_t h = 5381;
	if (!p_cstr) {
		return h;
	}
	const signed char *c = reinterpret_cast<const signed char *>(p_cstr);
	while (*c) {
		h = (h << 5) + h + uint32_t(CharType(*c));
		c++;
	}
	return h;
}

uint32_t String::hash() const {
	return hash(c_str(), length());
}

// ---- Character access ----

CharType String::ord_at(int p_idx) const {
	ERR_FAIL_INDEX_V_AT("core/ustring", 3132, p_idx, length(), 0);
	return ptr()[p_idx];
}

// ---- Encodings ----

// Decoding failures are not reports: they are printed as plain lines, and the caller
// learns of them from the result.
#define UNICODE_ERROR(m_text) output_line("Unicode error: " m_text)

#if defined(__SSE2__)
// Sixteen bytes below 0x80 widened to sixteen characters.
static inline void widen_16(const uint8_t *p_src, CharType *p_dst) {
	const __m128i zero = _mm_setzero_si128();
	const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_src));
	const __m128i lo = _mm_unpacklo_epi8(v, zero);
	const __m128i hi = _mm_unpackhi_epi8(v, zero);
	__m128i *d = reinterpret_cast<__m128i *>(p_dst);
	_mm_storeu_si128(d, _mm_unpacklo_epi16(lo, zero));
	_mm_storeu_si128(d + 1, _mm_unpackhi_epi16(lo, zero));
	_mm_storeu_si128(d + 2, _mm_unpacklo_epi16(hi, zero));
	_mm_storeu_si128(d + 3, _mm_unpackhi_epi16(hi, zero));
}

// Sixteen characters narrowed to their low bytes (exact for those up to 0x7F; the
// others leave scratch).
static inline void narrow_16(const CharType *p_src, uint8_t *p_dst) {
	const __m128i *s = reinterpret_cast<const __m128i *>(p_src);
	const __m128i ab = _mm_packs_epi32(_mm_loadu_si128(s), _mm_loadu_si128(s + 1));
	const __m128i cd = _mm_packs_epi32(_mm_loadu_si128(s + 2), _mm_loadu_si128(s + 3));
	_mm_storeu_si128(reinterpret_cast<__m128i *>(p_dst), _mm_packus_epi16(ab, cd));
}

// The UTF-8 byte count of the characters in blocks of sixteen, with the OR of all their
// bits; returns how many characters it took (the rest are left to the plain loop).
// Signed compares give the same count as the thresholds: a negative character is
// above none of them and not above -1, so it counts nothing.
static int count_utf8_blocks(const CharType *p_chars, int p_len, int64_t *r_total, uint32_t *r_bits) {
	const __m128i high = _mm_set1_epi32(~0x7F);
	const __m128i zero = _mm_setzero_si128();
	const __m128i minus_one = _mm_set1_epi32(-1);
	const __m128i t1 = _mm_set1_epi32(0x7F);
	const __m128i t2 = _mm_set1_epi32(0x7FF);
	const __m128i t3 = _mm_set1_epi32(0xFFFF);
	const __m128i t4 = _mm_set1_epi32(0x1FFFFF);
	const __m128i t5 = _mm_set1_epi32(0x3FFFFFF);
	__m128i bits = zero;
	int64_t total = 0;
	int i = 0;
	while (p_len - i >= 16) {
		// Lanes gather minus the counts; at most 24 per lane per block, so flushing every
		// 2^20 blocks keeps them far from wrapping.
		__m128i neg = zero;
		const int stop = p_len - i > (16 << 20) ? i + (16 << 20) : p_len;
		for (; stop - i >= 16; i += 16) {
			const __m128i *s = reinterpret_cast<const __m128i *>(p_chars + i);
			const __m128i v0 = _mm_loadu_si128(s);
			const __m128i v1 = _mm_loadu_si128(s + 1);
			const __m128i v2 = _mm_loadu_si128(s + 2);
			const __m128i v3 = _mm_loadu_si128(s + 3);
			const __m128i o = _mm_or_si128(_mm_or_si128(v0, v1), _mm_or_si128(v2, v3));
			bits = _mm_or_si128(bits, o);
			if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(o, high), zero)) == 0xFFFF) {
				total += 16;
				continue;
			}
			for (const __m128i v : { v0, v1, v2, v3 }) {
				__m128i n = _mm_add_epi32(_mm_cmpgt_epi32(v, minus_one), _mm_cmpgt_epi32(v, t1));
				n = _mm_add_epi32(n, _mm_add_epi32(_mm_cmpgt_epi32(v, t2), _mm_cmpgt_epi32(v, t3)));
				n = _mm_add_epi32(n, _mm_add_epi32(_mm_cmpgt_epi32(v, t4), _mm_cmpgt_epi32(v, t5)));
				neg = _mm_add_epi32(neg, n);
			}
		}
		alignas(16) int32_t lanes[4];
		_mm_store_si128(reinterpret_cast<__m128i *>(lanes), neg);
		total -= int64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
	}
	alignas(16) uint32_t lanes[4];
	_mm_store_si128(reinterpret_cast<__m128i *>(lanes), bits);
	*r_total += total;
	*r_bits |= lanes[0] | lanes[1] | lanes[2] | lanes[3];
	return i;
}
#endif

// The length of the sequence that the lead byte p_lead opens, from its high bits: 1 to 6,
// or 0 for a continuation byte, 0xFE or 0xFF.
static inline int utf8_sequence_length(uint8_t p_lead) {
	if ((p_lead & 0x80) == 0) {
		return 1;
	} else if ((p_lead & 0xE0) == 0xC0) {
		return 2;
	} else if ((p_lead & 0xF0) == 0xE0) {
		return 3;
	} else if ((p_lead & 0xF8) == 0xF0) {
		return 4;
	} else if ((p_lead & 0xFC) == 0xF8) {
		return 5;
	} else if ((p_lead & 0xFE) == 0xFC) {
		return 6;
	}
	return 0;
}

// The character whose sequence starts at p_src, with p_left bytes of text from there.
// Returns the length of its sequence, or 0 with the line to print when it cannot be
// decoded.
static inline int decode_one_utf8(const uint8_t *p_src, int64_t p_left, uint32_t *r_code, const char **r_error) {
	const uint8_t c = *p_src;
	if ((c & 0x80) == 0) {
		*r_code = c;
		return 1;
	}
	const int len = utf8_sequence_length(c);
	if (len == 0) {
		*r_error = "Unicode error: invalid len";
		return 0;
	}
	if (len > p_left) {
		*r_error = "Unicode error: no space left";
		return 0;
	}
	if (len == 2 && (c & 0x1E) == 0) {
		*r_error = "Unicode error: no space left";
		return 0;
	}
	uint32_t code = (0xFFu >> (len + 1)) & c;
	for (int i = 1; i < len; i++) {
		const uint8_t b = p_src[i];
		if ((b & 0xC0) != 0x80) {
			*r_error = "Unicode error: invalid utf8";
			return 0;
		}
		// Only the shortest overlong forms are rejected here: nothing but zero bits so
		// far, and too few in the second continuation byte.
		if (code == 0 && i == 2 && ((b & 0x7F) >> (7 - len)) == 0) {
			*r_error = "Unicode error: invalid utf8 overlong";
			return 0;
		}
		code = (code << 6) | (b & 0x3F);
	}
	*r_code = code;
	return len;
}

#if defined(__SSE2__)
// How many bytes of the p_len from p_src come before the first NUL (all of them when
// there is none), and how many of those are continuation bytes (0x80 to 0xBF).
static int64_t measure_utf8(const uint8_t *p_src, int64_t p_len, int64_t *r_continuations) {
	const __m128i zero = _mm_setzero_si128();
	const __m128i below_c0 = _mm_set1_epi8(char(0xC0));
	int64_t continuations = 0;
	int64_t i = 0;
	bool nul = false;
	while (!nul && p_len - i >= 32) {
		// Two blocks a step. Byte lanes count continuation bytes (as -1 each, two a step)
		// for at most 127 steps, then are summed.
		__m128i counts = zero;
		const int64_t stop = p_len - i > 127 * 32 ? i + 127 * 32 : p_len;
		for (; stop - i >= 32; i += 32) {
			const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_src + i));
			const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_src + i + 16));
			if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(a, b), zero))) {
				nul = true;
				break;
			}
			counts = _mm_add_epi8(counts, _mm_add_epi8(_mm_cmpgt_epi8(below_c0, a), _mm_cmpgt_epi8(below_c0, b)));
		}
		const __m128i sums = _mm_sad_epu8(_mm_sub_epi8(zero, counts), zero);
		continuations += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums));
	}
	for (; i < p_len && p_src[i]; i++) {
		continuations += (p_src[i] & 0xC0) == 0x80;
	}
	*r_continuations = continuations;
	return i;
}

// Decodes the p_len bytes from p_src (no BOM, p_len > 0) in one pass when they are valid
// all the way to their end or first NUL. Returns false, with r_string untouched and
// nothing printed, at the first sequence that the two-pass decoder would report or
// treat in any special way, so that the caller decodes the text again that way.
// Blocks of sixteen plain bytes are widened at once, and blocks of plain bytes and
// two-byte sequences decoded together.
static bool decode_utf8_one_pass(String &r_string, const uint8_t *p_src, int64_t p_len) {
	int64_t continuations = 0;
	const int64_t len = measure_utf8(p_src, p_len, &continuations);
	// In a valid text every byte but the continuation bytes starts a character.
	const int64_t char_count = len - continuations;
	if (char_count <= 0 || char_count + 1 > MAX_ELEMENTS) {
		return false;
	}
	String decoded;
	if (decoded.resize(int(char_count) + 1) != OK) {
		return false;
	}
	CharType *dst = decoded.ptrw();
	// The blocks run only while sixteen characters fit: a continuation byte writes scratch
	// into the slot of the next character.
	const CharType *const dst_end = dst + char_count;
	const uint8_t *p = p_src;
	const uint8_t *const end = p_src + len;

	const __m128i zero = _mm_setzero_si128();
	const __m128i above_c1 = _mm_set1_epi8(char(0xC1));
	const __m128i below_e0 = _mm_set1_epi8(char(0xE0));
	const __m128i below_c0 = _mm_set1_epi8(char(0xC0));
	const __m128i low5 = _mm_set1_epi32(0x1F);
	const __m128i low6 = _mm_set1_epi32(0x3F);
	alignas(16) CharType codes[16];
	while (p < end) {
		while (end - p >= 16 && dst_end - dst >= 16) {
			const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
			const int high = _mm_movemask_epi8(v);
			if (high == 0) {
				widen_16(p, dst);
				dst += 16;
				p += 16;
				continue;
			}
			// Leads 0xC2 to 0xDF, each followed by a continuation byte, and continuation
			// bytes only after them: the sequences are checked and decoded together. A
			// lead in the last lane leaves the block before it.
			const __m128i lead = _mm_and_si128(_mm_cmpgt_epi8(v, above_c1), _mm_cmpgt_epi8(below_e0, v));
			const int leads = _mm_movemask_epi8(lead);
			const int conts = _mm_movemask_epi8(_mm_cmpgt_epi8(below_c0, v));
			if ((leads | conts) != high || conts != ((leads << 1) & 0xFFFF)) {
				break;
			}
			const __m128i next = _mm_srli_si128(v, 1);
			const __m128i v_lo = _mm_unpacklo_epi8(v, zero);
			const __m128i v_hi = _mm_unpackhi_epi8(v, zero);
			const __m128i n_lo = _mm_unpacklo_epi8(next, zero);
			const __m128i n_hi = _mm_unpackhi_epi8(next, zero);
			const __m128i l_lo = _mm_unpacklo_epi8(lead, lead);
			const __m128i l_hi = _mm_unpackhi_epi8(lead, lead);
			const __m128i parts[4][3] = {
				{ _mm_unpacklo_epi16(v_lo, zero), _mm_unpacklo_epi16(n_lo, zero), _mm_unpacklo_epi16(l_lo, l_lo) },
				{ _mm_unpackhi_epi16(v_lo, zero), _mm_unpackhi_epi16(n_lo, zero), _mm_unpackhi_epi16(l_lo, l_lo) },
				{ _mm_unpacklo_epi16(v_hi, zero), _mm_unpacklo_epi16(n_hi, zero), _mm_unpacklo_epi16(l_hi, l_hi) },
				{ _mm_unpackhi_epi16(v_hi, zero), _mm_unpackhi_epi16(n_hi, zero), _mm_unpackhi_epi16(l_hi, l_hi) },
			};
			for (int k = 0; k < 4; k++) {
				const __m128i two = _mm_or_si128(_mm_slli_epi32(_mm_and_si128(parts[k][0], low5), 6), _mm_and_si128(parts[k][1], low6));
				const __m128i code = _mm_or_si128(_mm_and_si128(parts[k][2], two), _mm_andnot_si128(parts[k][2], parts[k][0]));
				_mm_store_si128(reinterpret_cast<__m128i *>(codes + 4 * k), code);
			}
			const int n = (leads & 0x8000) ? 15 : 16;
			for (int k = 0; k < n; k++) {
				*dst = codes[k];
				dst += 1 - ((conts >> k) & 1);
			}
			p += n;
		}
		if (p == end) {
			break;
		}
		uint32_t code;
		const char *error = nullptr;
		const int len_one = decode_one_utf8(p, end - p, &code, &error);
		if (len_one == 0 || dst == dst_end) {
			return false;
		}
		*dst++ = CharType(code);
		p += len_one;
	}
	if (dst != dst_end) {
		return false;
	}
	decoded.ptrw()[char_count] = 0;
	r_string = decoded;
	return true;
}
#endif

template <bool t_blocks>
static bool decode_utf8(String &r_string, const char *p_utf8, int p_len, bool p_keep_prefix) {
	if (!p_utf8) {
		return true;
	}
	const uint8_t *bytes = reinterpret_cast<const uint8_t *>(p_utf8);

	// Byte order mark. Each byte is read only when the one before it matched, so a short
	// NUL-terminated text is never read past its end.
	if (p_len < 0 || p_len >= 3) {
		if (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
			bytes += 3;
			if (p_len >= 0) {
				p_len -= 3;
			}
		}
	}
	if (p_len == 0) {
		r_string.resize(0);
		return false;
	}
#if defined(__SSE2__)
	if (t_blocks && p_len > 0 && decode_utf8_one_pass(r_string, bytes, p_len)) {
		return false;
	}
#endif

	// First pass: validate the lead bytes and count characters and bytes.
	int64_t char_count = 0;
	int64_t byte_count = 0;
	{
		int skip = 0;
		const uint8_t *p = bytes;
		const uint8_t *limit = p_len >= 0 ? bytes + p_len : nullptr;
		while (p != limit && *p) {
			// Runs of plain ASCII with no NUL are counted eight bytes at a time.
			if (skip == 0 && limit) {
#if defined(__SSE2__)
				if (t_blocks) {
					// Sixteen at a time; a block that holds a NUL or a byte above 0x7F
					// still counts the plain bytes before it.
					while (limit - p >= 16) {
						const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
						const int mask = _mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, _mm_setzero_si128())));
						const int n = mask ? __builtin_ctz(unsigned(mask)) : 16;
						char_count += n;
						byte_count += n;
						p += n;
						if (n < 16) {
							break;
						}
					}
				}
#endif
				while (limit - p >= 8) {
					uint64_t w;
					memcpy(&w, p, 8);
					const uint64_t has_zero = (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull;
					if ((w & 0x8080808080808080ull) | has_zero) {
						break;
					}
					char_count += 8;
					byte_count += 8;
					p += 8;
				}
				if (p == limit || !*p) {
					break;
				}
			}
			const uint8_t c = *p;
			if (skip == 0) {
				const int len = utf8_sequence_length(c);
				if (len == 0) {
					UNICODE_ERROR("invalid skip");
					return true;
				}
				if (len == 2 && (c & 0x1E) == 0) {
					UNICODE_ERROR("overlong rejected");
					return true;
				}
				skip = len - 1;
				char_count++;
			} else {
				skip--;
			}
			byte_count++;
			p++;
		}
		if (skip) {
			UNICODE_ERROR("no space left");
			return true;
		}
	}
	if (char_count == 0) {
		r_string.resize(0);
		return false;
	}
	ERR_FAIL_COND_V(char_count + 1 > MAX_ELEMENTS, true);

	// Second pass into a fresh buffer: this string changes only once everything decoded.
	String decoded;
	if (decoded.resize(int(char_count) + 1) != OK) {
		return true;
	}
	CharType *dst = decoded.ptrw();
	dst[char_count] = 0;

	// A fault in the second pass ends the text there when a prefix is wanted; the
	// characters not reached are cut off rather than left unset.
	auto fault = [&]() {
		if (p_keep_prefix) {
			const int kept = int(dst - decoded.ptr());
			if (kept == 0) {
				r_string = String();
			} else if (decoded.resize(kept + 1) == OK) {
				decoded.ptrw()[kept] = 0;
				r_string = decoded;
			}
		}
		return true;
	};

	const uint8_t *p = bytes;
	int64_t left = byte_count;
	if (char_count == byte_count) {
		// Every byte is a character of its own: widen them in one plain loop.
		int64_t i = 0;
#if defined(__SSE2__)
		if (t_blocks) {
			for (; i + 16 <= char_count; i += 16) {
				widen_16(p + i, dst + i);
			}
		}
#endif
		for (; i < char_count; i++) {
			dst[i] = CharType(p[i]);
		}
		r_string = decoded;
		return false;
	}
#if defined(__SSE2__)
	// Characters past dst are scratch until written: a block may be widened whole when
	// the characters after its plain prefix still fit, and those are written over later.
	const CharType *const dst_end = dst + char_count;
#endif
	while (left > 0) {
#if defined(__SSE2__)
		if (t_blocks) {
			while (left >= 16) {
				const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
				const int n = mask ? __builtin_ctz(unsigned(mask)) : 16;
				if (dst_end - dst >= 16) {
					widen_16(p, dst);
				} else {
					for (int i = 0; i < n; i++) {
						dst[i] = CharType(p[i]);
					}
				}
				dst += n;
				p += n;
				left -= n;
				if (n < 16) {
					break;
				}
			}
		}
#endif
		// Plain ASCII runs inside mixed text go eight bytes at a time.
		while (left >= 8) {
			uint64_t w;
			memcpy(&w, p, 8);
			if (w & 0x8080808080808080ull) {
				break;
			}
			for (int i = 0; i < 8; i++) {
				dst[i] = CharType(p[i]);
			}
			dst += 8;
			p += 8;
			left -= 8;
		}
		if (left == 0) {
			break;
		}
		uint32_t code;
		const char *error = nullptr;
		const int len = decode_one_utf8(p, left, &code, &error);
		if (len == 0) {
			output_line(error);
			return fault();
		}
		*dst++ = CharType(code);
		left -= len;
		p += len;
	}

	r_string = decoded;
	return false;
}

bool String::_parse_utf8(const char *p_utf8, int p_len, bool p_keep_prefix) {
	return decode_utf8<true>(*this, p_utf8, p_len, p_keep_prefix);
}

bool String::parse_utf8(const char *p_utf8, int p_len) {
	return _parse_utf8(p_utf8, p_len, false);
}

bool String::parse_utf8_prefix(const char *p_utf8, int p_len) {
	return _parse_utf8(p_utf8, p_len, true);
}

String String::utf8(const char *p_utf8, int p_len) {
	String ret;
	ret.parse_utf8(p_utf8, p_len);
	return ret;
}

// Writes the encoding of p_char at p_dst and returns the byte after it. Negative
// characters have no encoding and write nothing.
static inline uint8_t *put_utf8(uint8_t *p_dst, uint32_t p_char) {
	const uint32_t c = p_char;
	uint8_t *dst = p_dst;
	if (c <= 0x7F) {
		*dst++ = uint8_t(c);
	} else if (c <= 0x7FF) {
		*dst++ = uint8_t(0xC0 | (c >> 6));
		*dst++ = uint8_t(0x80 | (c & 0x3F));
	} else if (c <= 0xFFFF) {
		*dst++ = uint8_t(0xE0 | (c >> 12));
		*dst++ = uint8_t(0x80 | ((c >> 6) & 0x3F));
		*dst++ = uint8_t(0x80 | (c & 0x3F));
	} else if (c <= 0x1FFFFF) {
		*dst++ = uint8_t(0xF0 | (c >> 18));
		*dst++ = uint8_t(0x80 | ((c >> 12) & 0x3F));
		*dst++ = uint8_t(0x80 | ((c >> 6) & 0x3F));
		*dst++ = uint8_t(0x80 | (c & 0x3F));
	} else if (c <= 0x3FFFFFF) {
		*dst++ = uint8_t(0xF8 | (c >> 24));
		*dst++ = uint8_t(0x80 | ((c >> 18) & 0x3F));
		*dst++ = uint8_t(0x80 | ((c >> 12) & 0x3F));
		*dst++ = uint8_t(0x80 | ((c >> 6) & 0x3F));
		*dst++ = uint8_t(0x80 | (c & 0x3F));
	} else if (c <= 0x7FFFFFFF) {
		*dst++ = uint8_t(0xFC | ((c >> 30) & 0x1));
		*dst++ = uint8_t(0x80 | ((c >> 24) & 0x3F));
		*dst++ = uint8_t(0x80 | ((c >> 18) & 0x3F));
		*dst++ = uint8_t(0x80 | ((c >> 12) & 0x3F));
		*dst++ = uint8_t(0x80 | ((c >> 6) & 0x3F));
		*dst++ = uint8_t(0x80 | (c & 0x3F));
	}
	return dst;
}

// The UTF-8 byte count of p_len characters: 1 to 6 by the thresholds, and nothing for
// the negative characters, which have no encoding and are dropped. The count is kept in
// 32 bits over slices short enough never to wrap, so that the loop vectorises; r_bits
// gathers the OR of all the characters.
static int64_t count_utf8(const CharType *p_chars, int p_len, uint32_t *r_bits) {
	int64_t total = 0;
	uint32_t bits = 0;
	for (int i = 0; i < p_len;) {
		const int end = p_len - i > (1 << 24) ? i + (1 << 24) : p_len;
		uint32_t part = 0;
		for (; i < end; i++) {
			const uint32_t c = uint32_t(p_chars[i]);
			const uint32_t n = 1u + (c > 0x7F) + (c > 0x7FF) + (c > 0xFFFF) + (c > 0x1FFFFF) + (c > 0x3FFFFFF);
			part += (c > 0x7FFFFFFF) ? 0 : n;
			bits |= c;
		}
		total += part;
	}
	*r_bits |= bits;
	return total;
}

static ByteString encode_utf8_plain(const String &p_string) {
	const int len = p_string.length();
	if (len == 0) {
		return ByteString();
	}
	const CharType *chars = p_string.ptr();
	uint32_t bits = 0;
	const int64_t total = count_utf8(chars, len, &bits);
	if (bits <= 0x7F) {
		// Plain ASCII encodes byte for byte.
		ByteString out;
		if (out.resize(len + 1) != OK) {
			return out;
		}
		char *dst = out.ptrw();
		for (int i = 0; i < len; i++) {
			dst[i] = char(chars[i]);
		}
		dst[len] = 0;
		return out;
	}
	if (total == 0) {
		return ByteString();
	}

	ByteString out;
	ERR_FAIL_COND_V(total + 1 > MAX_ELEMENTS, out);
	if (out.resize(int(total) + 1) != OK) {
		return out;
	}
	uint8_t *dst = reinterpret_cast<uint8_t *>(out.ptrw());
	for (int i = 0; i < len; i++) {
		// Plain ASCII runs inside mixed text go four characters at a time.
		while (len - i >= 4 && (uint32_t(chars[i]) | uint32_t(chars[i + 1]) | uint32_t(chars[i + 2]) | uint32_t(chars[i + 3])) <= 0x7F) {
			dst[0] = uint8_t(chars[i]);
			dst[1] = uint8_t(chars[i + 1]);
			dst[2] = uint8_t(chars[i + 2]);
			dst[3] = uint8_t(chars[i + 3]);
			dst += 4;
			i += 4;
		}
		if (i == len) {
			break;
		}
		dst = put_utf8(dst, uint32_t(chars[i]));
	}
	*dst = 0;
	return out;
}

#if defined(__SSE2__)
// One pass over the characters, sixteen at a time, into a buffer sized by a guess and cut
// to the bytes written at the end. A block writes at most ENCODE_SLACK bytes; when the
// room left falls below that, the rest is counted and the buffer sized to fit it, so a
// text of long sequences costs one more read of the part not yet written.
static constexpr int64_t ENCODE_SLACK = 16 * 6;

static ByteString encode_utf8_blocks(const String &p_string) {
	const int len = p_string.length();
	if (len == 0) {
		return ByteString();
	}
	const CharType *chars = p_string.ptr();
	int64_t room = int64_t(len) + len / 8 + ENCODE_SLACK;
	if (room + ENCODE_SLACK + 1 > MAX_ELEMENTS) {
		return encode_utf8_plain(p_string);
	}
	ByteString out;
	if (out.resize(int(room) + 1) != OK) {
		return ByteString();
	}
	uint8_t *base = reinterpret_cast<uint8_t *>(out.ptrw());
	int64_t pos = 0;
	// Sizes the buffer for the characters from p_from on; false when the text is too long
	// for one, which the plain path then reports.
	auto fit_rest = [&](int p_from) {
		uint32_t bits = 0;
		int64_t rest = 0;
		const int done = count_utf8_blocks(chars + p_from, len - p_from, &rest, &bits);
		rest += count_utf8(chars + p_from + done, len - p_from - done, &bits);
		room = pos + rest + ENCODE_SLACK;
		if (room + 1 > MAX_ELEMENTS || out.resize(int(room) + 1) != OK) {
			return false;
		}
		base = reinterpret_cast<uint8_t *>(out.ptrw());
		return true;
	};

	const __m128i not_ascii = _mm_set1_epi32(~0x7F);
	const __m128i not_two = _mm_set1_epi32(~0x7FF);
	const __m128i zero = _mm_setzero_si128();
	const __m128i t1 = _mm_set1_epi32(0x7F);
	const __m128i lead2 = _mm_set1_epi32(0xC0);
	const __m128i cont = _mm_set1_epi32(0x80);
	const __m128i low6 = _mm_set1_epi32(0x3F);
	alignas(16) uint32_t units[16];
	int i = 0;
	for (; len - i >= 16; i += 16) {
		if (room - pos < ENCODE_SLACK && !fit_rest(i)) {
			return encode_utf8_plain(p_string);
		}
		const __m128i *s = reinterpret_cast<const __m128i *>(chars + i);
		const __m128i v[4] = { _mm_loadu_si128(s), _mm_loadu_si128(s + 1), _mm_loadu_si128(s + 2), _mm_loadu_si128(s + 3) };
		const __m128i o = _mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3]));
		if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(o, not_ascii), zero)) == 0xFFFF) {
			narrow_16(chars + i, base + pos);
			pos += 16;
			continue;
		}
		if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(o, not_two), zero)) == 0xFFFF) {
			// One or two bytes each: every character's bytes as one 16-bit unit, its
			// low byte first, written whole and stepped over by its length.
			for (int k = 0; k < 4; k++) {
				const __m128i two = _mm_or_si128(_mm_or_si128(_mm_srli_epi32(v[k], 6), lead2), _mm_slli_epi32(_mm_or_si128(_mm_and_si128(v[k], low6), cont), 8));
				const __m128i wide = _mm_cmpgt_epi32(v[k], t1);
				_mm_store_si128(reinterpret_cast<__m128i *>(units + 4 * k), _mm_or_si128(_mm_and_si128(wide, two), _mm_andnot_si128(wide, v[k])));
			}
			for (int k = 0; k < 16; k++) {
				const uint16_t unit = uint16_t(units[k]);
				memcpy(base + pos, &unit, 2);
				pos += 1 + ((unit >> 7) & 1);
			}
			continue;
		}
		for (int k = 0; k < 16; k++) {
			pos = put_utf8(base + pos, uint32_t(chars[i + k])) - base;
		}
	}
	if (room - pos < ENCODE_SLACK && !fit_rest(i)) {
		return encode_utf8_plain(p_string);
	}
	for (; i < len; i++) {
		pos = put_utf8(base + pos, uint32_t(chars[i])) - base;
	}
	if (pos == 0) {
		// Only negative characters.
		return ByteString();
	}
	if (out.resize(int(pos) + 1) != OK) {
		return ByteString();
	}
	out.ptrw()[pos] = 0;
	return out;
}
#endif

template <bool t_blocks>
static ByteString encode_utf8(const String &p_string) {
#if defined(__SSE2__)
	if (t_blocks) {
		return encode_utf8_blocks(p_string);
	}
#endif
	return encode_utf8_plain(p_string);
}

ByteString String::utf8() const {
	return encode_utf8<true>(*this);
}

bool ustring_utf8::parse(String &r_string, const char *p_utf8, int p_len, bool p_keep_prefix, bool p_blocks) {
	return p_blocks ? decode_utf8<true>(r_string, p_utf8, p_len, p_keep_prefix) : decode_utf8<false>(r_string, p_utf8, p_len, p_keep_prefix);
}

ByteString ustring_utf8::encode(const String &p_string, bool p_blocks) {
	return p_blocks ? encode_utf8<true>(p_string) : encode_utf8<false>(p_string);
}

ByteString String::ascii() const {
	const int len = length();
	if (len == 0) {
		return ByteString();
	}
	ByteString out;
	if (out.resize(size()) != OK) {
		return out;
	}
	char *dst = out.ptrw();
	const CharType *chars = ptr();
	for (int i = 0; i < size(); i++) {
		dst[i] = char(uint8_t(uint32_t(chars[i]) & 0xFF));
	}
	return out;
}

