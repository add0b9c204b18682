// Arbitrary bytes as JSON-RPC request text to a dispatcher whose script defines a few
// handlers and whose scope "s" leads to another scripted object. Every input gives a
// response that is JSON, or the empty text; only the scripts' methods run (the targets
// keep their scripts, connections and metadata), and nothing is leaked.

#include <cstdlib>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/io/json.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "modules/jsonrpc/jsonrpc.h"
#include "modules/jsonrpc/register_types.h"
#include "modules/zvscript/zvscript.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

ProjectSettings *settings = nullptr;
JSONRPC *rpc = nullptr;
Object *scoped = nullptr;

const char *const HANDLERS = "extends JSONRPC\n"
							 "var calls = 0\n"
							 "func add(a, b):\n\tcalls += 1\n\treturn a + b\n"
							 "func echo(v = null):\n\tcalls += 1\n\treturn v\n";
const char *const SCOPED = "extends Object\n"
						   "var calls = 0\n"
						   "func format(v):\n\tcalls += 1\n\treturn str(v)\n";

void give_script(Object *p_object, const char *p_source) {
	Ref<ZVScript> script;
	script.create_new();
	script->set_source_code(String::utf8(p_source));
	FUZZ_CHECK(script->reload() == OK);
	p_object->set_script(RefPtr::share(script.ptr()));
	FUZZ_CHECK(p_object->get_script_instance() != nullptr);
}

void release() {
	free_object(rpc);
	free_object(scoped);
	unregister_zvscript_types();
	free_object(settings);
	ClassDB::cleanup();
}

// What a request could change on an object if an engine method were reachable.
bool untouched(Object *p_object) {
	return p_object->get_script_instance() != nullptr && p_object->get_incoming_connections().empty() &&
			p_object->get_meta_list().empty() && !p_object->is_blocking_signals() && !p_object->is_queued_for_deletion();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	ClassDB::class_exists("Object");
	ClassDB::register_class<Reference>();
	ClassDB::register_class<Resource>();
	register_jsonrpc_types();
	settings = new_object<ProjectSettings>();
	register_zvscript_types();
	ZVScriptLanguage::get_singleton()->init();
	rpc = new_object<JSONRPC>();
	give_script(rpc, HANDLERS);
	scoped = new_object<Object>();
	give_script(scoped, SCOPED);
	rpc->set_scope("s", scoped);
	atexit(release);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		String request;
		request.parse_utf8(reinterpret_cast<const char *>(p_data), int(p_size));
		const String response = rpc->process_string(request);
		if (!response.empty()) {
			Variant parsed;
			String err;
			int line = 0;
			FUZZ_CHECK(JSON::parse_text(response, parsed, err, line) == OK);
			FUZZ_CHECK(parsed.get_type() == Variant::DICTIONARY || parsed.get_type() == Variant::ARRAY);
		}
		FUZZ_CHECK(untouched(rpc));
		FUZZ_CHECK(untouched(scoped));
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
