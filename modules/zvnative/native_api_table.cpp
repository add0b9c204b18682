#include "modules/zvnative/native_api_table.h"

#include "core/error_macros.h"
#include "modules/zvnative/arvr/arvr_interface_zvnative.h"
#include "modules/zvnative/nativescript/nativescript_rows.h"
#include "modules/zvnative/net/net_peers_zvnative.h"
#include "modules/zvnative/net/net_webrtc_rows.h"
#include "modules/zvnative/pluginscript/pluginscript_language.h"
#include "modules/zvnative/table_functions/table_functions.h"
#include "modules/zvnative/videodecoder/video_stream_zvnative.h"

// Rows whose behaviour the engine does not provide yet. Each says which row was called and
// answers zero in both integer return registers (null, 0, false or an all-zero record of
// up to 16 bytes); a record returned through a result location is left unwritten.
// One stand-in per row, under the row's name: the tables below pick the provided row of
// that name where one is declared (table_functions), and the stand-in otherwise.
namespace zvn_missing {

struct RowZero {
	uint64_t low = 0;
	uint64_t high = 0;
};

static RowZero missing_row(const char *p_row) {
	report_error(p_row, __FILE__, __LINE__, "This native API function is not available in this engine yet.");
	return RowZero();
}

#define ZVN_MISSING_ROW(m_index, m_name) \
	RowZero m_name() { return missing_row(#m_name); }

ZARVO_CORE_API_1_0_ROWS(ZVN_MISSING_ROW)
ZARVO_CORE_API_1_1_ROWS(ZVN_MISSING_ROW)
ZARVO_CORE_API_1_2_ROWS(ZVN_MISSING_ROW)
ZARVO_NATIVESCRIPT_API_1_0_ROWS(ZVN_MISSING_ROW)
ZARVO_NATIVESCRIPT_API_1_1_ROWS(ZVN_MISSING_ROW)
ZARVO_PLUGINSCRIPT_API_1_0_ROWS(ZVN_MISSING_ROW)
ZARVO_ARVR_API_1_1_ROWS(ZVN_MISSING_ROW)
ZARVO_ARVR_API_1_2_ROWS(ZVN_MISSING_ROW)
ZARVO_VIDEODECODER_API_0_1_ROWS(ZVN_MISSING_ROW)
ZARVO_NET_API_3_1_ROWS(ZVN_MISSING_ROW)
ZARVO_NET_API_3_2_ROWS(ZVN_MISSING_ROW)

} // namespace zvn_missing

// Inside zvn_rows a row's name finds the provided row first; the using-directive makes the
// stand-ins visible only one scope further out, where the search goes when none is.
namespace zvn_rows {
using namespace zvn_missing;

#define ZVN_ROW(m_index, m_name) reinterpret_cast<zarvo_api_row>(&m_name),

// The reserved extension's rows read nothing and answer null.
static void *reserved_entry() {
	return nullptr;
}

// A table as the header it begins with; an address constant, so the tables need no code
// to fill them at start-up.
#define ZVN_HEADER_OF(m_table) reinterpret_cast<const zarvo_api_struct *>(&m_table)

// Newest first, so that each table can name the next one.
const zarvo_core_api_struct_1_2 core_1_2 = { NATIVE_API_CORE, { 1, 2 }, nullptr, ZARVO_CORE_API_1_2_ROWS(ZVN_ROW) };
const zarvo_core_api_struct_1_1 core_1_1 = { NATIVE_API_CORE, { 1, 1 }, ZVN_HEADER_OF(core_1_2), ZARVO_CORE_API_1_1_ROWS(ZVN_ROW) };

const zarvo_nativescript_api_struct_1_1 nativescript_1_1 = { NATIVE_EXT_NATIVESCRIPT, { 1, 1 }, nullptr,
	ZARVO_NATIVESCRIPT_API_1_1_ROWS(ZVN_ROW) };
const zarvo_nativescript_api_struct nativescript_1_0 = { NATIVE_EXT_NATIVESCRIPT, { 1, 0 }, ZVN_HEADER_OF(nativescript_1_1),
	ZARVO_NATIVESCRIPT_API_1_0_ROWS(ZVN_ROW) };
const zarvo_pluginscript_api_struct pluginscript_1_0 = { NATIVE_EXT_PLUGINSCRIPT, { 1, 0 }, nullptr,
	ZARVO_PLUGINSCRIPT_API_1_0_ROWS(ZVN_ROW) };
const zarvo_reserved_api_struct reserved_1_1 = { NATIVE_EXT_RESERVED, { 1, 1 }, nullptr,
	&reserved_entry, &reserved_entry, &reserved_entry, &reserved_entry };
const zarvo_arvr_api_struct_1_2 arvr_1_2 = { NATIVE_EXT_ARVR, { 1, 2 }, nullptr, ZARVO_ARVR_API_1_2_ROWS(ZVN_ROW) };
const zarvo_arvr_api_struct arvr_1_1 = { NATIVE_EXT_ARVR, { 1, 1 }, ZVN_HEADER_OF(arvr_1_2), ZARVO_ARVR_API_1_1_ROWS(ZVN_ROW) };
const zarvo_videodecoder_api_struct videodecoder_0_1 = { NATIVE_EXT_VIDEODECODER, { 0, 1 }, nullptr,
	ZARVO_VIDEODECODER_API_0_1_ROWS(ZVN_ROW) };
const zarvo_net_api_struct_3_2 net_3_2 = { NATIVE_EXT_NET, { 3, 2 }, nullptr, ZARVO_NET_API_3_2_ROWS(ZVN_ROW) };
const zarvo_net_api_struct net_3_1 = { NATIVE_EXT_NET, { 3, 1 }, ZVN_HEADER_OF(net_3_2), ZARVO_NET_API_3_1_ROWS(ZVN_ROW) };

// The oldest table of each extension, in type order; the core tables are not listed.
const zarvo_api_struct *const extensions[6] = {
	ZVN_HEADER_OF(nativescript_1_0),
	ZVN_HEADER_OF(pluginscript_1_0),
	ZVN_HEADER_OF(reserved_1_1),
	ZVN_HEADER_OF(arvr_1_1),
	ZVN_HEADER_OF(videodecoder_0_1),
	ZVN_HEADER_OF(net_3_1),
};

const zarvo_core_api_struct core_1_0 = { NATIVE_API_CORE, { 1, 0 }, ZVN_HEADER_OF(core_1_1), 6, extensions,
	ZARVO_CORE_API_1_0_ROWS(ZVN_ROW) };

} // namespace zvn_rows

const zarvo_core_api_struct *NativeApiTable::get_core_api() {
	return &zvn_rows::core_1_0;
}
