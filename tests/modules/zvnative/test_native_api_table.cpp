// The native API table as a library sees it: the version chains, the extension array,
// every row at its index and filled, the reserved rows, and the rows not provided yet.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <string>

#include "core/object.h"
#include "modules/webrtc/webrtc_library.h"
#include "modules/zvnative/native_api_table.h"
#include "tests/test_utils.h"

namespace {

#define ZVN_TEST_ROW_NAME(m_index, m_name) #m_name,

const char *const core_1_0_names[] = { ZARVO_CORE_API_1_0_ROWS(ZVN_TEST_ROW_NAME) };
const char *const core_1_1_names[] = { ZARVO_CORE_API_1_1_ROWS(ZVN_TEST_ROW_NAME) };
const char *const core_1_2_names[] = { ZARVO_CORE_API_1_2_ROWS(ZVN_TEST_ROW_NAME) };

// The rows of a table as the pointers a library reads at their offsets.
const zarvo_api_row *rows_of(const zarvo_api_struct *p_table, size_t p_first) {
	return reinterpret_cast<const zarvo_api_row *>(reinterpret_cast<const uint8_t *>(p_table) + p_first);
}

std::string version_of(const zarvo_api_struct *p_table) {
	return std::to_string(p_table->type) + ":" + std::to_string(p_table->version.major) + "." +
			std::to_string(p_table->version.minor);
}

TEST(NativeApiTable, ChainsAndExtensionsAsALibraryWalksThem) {
	const zarvo_core_api_struct *core = NativeApiTable::get_core_api();
	ASSERT_NE(core, nullptr);
	EXPECT_EQ(core, NativeApiTable::get_core_api());
	const zarvo_api_struct *header = reinterpret_cast<const zarvo_api_struct *>(core);
	std::string chain;
	for (const zarvo_api_struct *t = header; t; t = t->next) {
		chain += version_of(t) + " ";
	}
	EXPECT_EQ(chain, "0:1.0 0:1.1 0:1.2 ");

	ASSERT_EQ(core->num_extensions, 6u);
	std::string extensions;
	for (uint32_t i = 0; i < core->num_extensions; i++) {
		ASSERT_NE(core->extensions[i], nullptr);
		for (const zarvo_api_struct *t = core->extensions[i]; t; t = t->next) {
			extensions += version_of(t) + " ";
		}
		extensions += "| ";
	}
	EXPECT_EQ(extensions, "1:1.0 1:1.1 | 2:1.0 | 3:1.1 | 4:1.1 4:1.2 | 5:0.1 | 6:3.1 6:3.2 | ");

	// The alignment word after the version is zero in every table.
	for (const zarvo_api_struct *t = header; t; t = t->next) {
		uint32_t pad = 1;
		memcpy(&pad, reinterpret_cast<const uint8_t *>(t) + 12, 4);
		EXPECT_EQ(pad, 0u);
	}
}

TEST(NativeApiTable, EveryRowIsFilledAndNamedOnce) {
	const zarvo_core_api_struct *core = NativeApiTable::get_core_api();
	const zarvo_api_struct *core_1_1 = core->next;
	const zarvo_api_struct *core_1_2 = core_1_1->next;
	struct Table {
		const zarvo_api_struct *table;
		size_t first;
		size_t rows;
	} tables[] = {
		{ reinterpret_cast<const zarvo_api_struct *>(core), 40, 744 },
		{ core_1_1, 24, 35 },
		{ core_1_2, 24, 18 },
		{ core->extensions[0], 24, 6 },
		{ core->extensions[0]->next, 24, 13 },
		{ core->extensions[1], 24, 1 },
		{ core->extensions[2], 24, 4 },
		{ core->extensions[3], 24, 11 },
		{ core->extensions[3]->next, 24, 2 },
		{ core->extensions[4], 24, 3 },
		{ core->extensions[5], 24, 3 },
		{ core->extensions[5]->next, 24, 3 },
	};
	for (const Table &t : tables) {
		SCOPED_TRACE(version_of(t.table));
		const zarvo_api_row *rows = rows_of(t.table, t.first);
		for (size_t i = 0; i < t.rows; i++) {
			EXPECT_NE(rows[i], nullptr) << "row " << i;
		}
	}
	EXPECT_EQ(rows_of(tables[0].table, 40)[743], reinterpret_cast<zarvo_api_row>(core->zarvo_print));

	ASSERT_EQ(std::size(core_1_0_names), 744u);
	ASSERT_EQ(std::size(core_1_1_names), 35u);
	ASSERT_EQ(std::size(core_1_2_names), 18u);
	std::set<std::string> names;
	for (const char *name : core_1_0_names) {
		names.insert(name);
	}
	for (const char *name : core_1_1_names) {
		names.insert(name);
	}
	for (const char *name : core_1_2_names) {
		names.insert(name);
	}
	EXPECT_EQ(names.size(), 744u + 35u + 18u);

	// Rows whose names differ in other descriptions of the same families.
	struct Row {
		const char *const *table;
		int index;
		const char *name;
	} rows[] = {
		{ core_1_0_names, 0, "zarvo_color_new_rgba" },
		{ core_1_0_names, 590, "zarvo_string_from_char" },
		{ core_1_0_names, 617, "zarvo_string_from_real" },
		{ core_1_0_names, 743, "zarvo_print" },
		{ core_1_1_names, 32, "zarvo_transform_new_with_quat" },
		{ core_1_2_names, 17, "zarvo_object_get_instance_from_id" },
	};
	for (const Row &row : rows) {
		EXPECT_STREQ(row.table[row.index], row.name);
	}
}

TEST(NativeApiTable, ReservedRowsAnswerNull) {
	const zarvo_core_api_struct *core = NativeApiTable::get_core_api();
	const zarvo_reserved_api_struct *reserved = reinterpret_cast<const zarvo_reserved_api_struct *>(core->extensions[2]);
	ReportCapture reports;
	EXPECT_EQ(reserved->zarvo_reserved_entry_0(), nullptr);
	EXPECT_EQ(reserved->zarvo_reserved_entry_1(), nullptr);
	EXPECT_EQ(reserved->zarvo_reserved_entry_2(), nullptr);
	EXPECT_EQ(reserved->zarvo_reserved_entry_3(), nullptr);
	EXPECT_EQ(reports.count(), 0u);
}

// The network table's 3.2 rows reach the WebRTC classes: a record becomes the default
// library (the one it replaces is told), and a record is bound only to a bridge object.
int webrtc_replaced_count = 0;

TEST(NativeApiTable, WebRTCRowsInstallTheLibraryAndBindOnlyBridges) {
	const zarvo_core_api_struct *core = NativeApiTable::get_core_api();
	const zarvo_api_struct *net_3_1 = core->extensions[5];
	const zarvo_net_api_struct_3_2 *net_3_2 = reinterpret_cast<const zarvo_net_api_struct_3_2 *>(net_3_1->next);
	typedef zarvo_error (*SetLibrary)(const void *);
	typedef void (*Bind)(zarvo_object *, const void *);
	WebRTCLibraryRecord record = {};
	record.on_replaced = [] { webrtc_replaced_count++; };
	webrtc_replaced_count = 0;
	{
		ReportCapture reports;
		EXPECT_EQ(reinterpret_cast<SetLibrary>(net_3_2->zarvo_net_set_webrtc_library)(&record), 0);
		EXPECT_EQ(reinterpret_cast<SetLibrary>(net_3_2->zarvo_net_set_webrtc_library)(nullptr), 0);
		EXPECT_EQ(reports.count(), 0u);
	}
	EXPECT_EQ(webrtc_replaced_count, 1);

	Object *plain = new_object<Object>();
	WebRTCPeerConnectionInterface peer = {};
	WebRTCDataChannelInterface channel = {};
	{
		ReportCapture reports;
		reinterpret_cast<Bind>(net_3_2->zarvo_net_set_webrtc_peer_connection_interface)(plain, &peer);
		reinterpret_cast<Bind>(net_3_2->zarvo_net_set_webrtc_data_channel_interface)(plain, &channel);
		EXPECT_EQ(reports.count(), 2u);
	}
	free_object(plain);
}

// The entry symbols a library exports, as binutils lists them.
TEST(NativeApiTable, TestLibrariesExportTheirEntrySymbols) {
	struct Case {
		const char *library;
		const char *symbols;
	} cases[] = {
		{ "good", "zarvo_zvnative_init zarvo_zvnative_singleton zarvo_zvnative_terminate zvn_test_answer " },
		{ "prefixed", "my_zvnative_init my_zvnative_singleton my_zvnative_terminate zvn_test_answer " },
		{ "no_init", "zarvo_zvnative_singleton zarvo_zvnative_terminate zvn_test_answer " },
	};
	for (const Case &c : cases) {
		const std::string command = std::string("nm -D --defined-only ") + ZARVO_ZVNATIVE_TEST_LIBS + "/zvn_test_" +
				c.library + ".so 2>/dev/null";
		FILE *pipe = popen(command.c_str(), "r");
		ASSERT_NE(pipe, nullptr);
		std::string symbols;
		char line[512];
		while (fgets(line, sizeof(line), pipe)) {
			std::string text(line);
			// "<address> T <name>": the defined functions only.
			const size_t kind = text.find(" T ");
			if (kind != std::string::npos) {
				symbols += text.substr(kind + 3, text.find_last_not_of("\n") - kind - 2) + " ";
			}
		}
		const int status = pclose(pipe);
		if (status != 0 && symbols.empty()) {
			GTEST_SKIP() << "nm (binutils) is not installed";
		}
		EXPECT_EQ(symbols, c.symbols) << c.library;
	}
}

} // namespace
