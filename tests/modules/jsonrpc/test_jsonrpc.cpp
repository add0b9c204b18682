// The JSON-RPC dispatcher against a scripted target: responses as text, notifications,
// batches, scopes, the builders, and the engine's own methods kept out of reach.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/io/json.h"
#include "modules/jsonrpc/jsonrpc.h"
#include "modules/jsonrpc/register_types.h"
#include "modules/zvscript/zvscript.h"
#include "tests/modules/zvscript/zvscript_test_environment.h"
#include "tests/test_utils.h"

namespace {

// Registered for the whole program, before any test counts its blocks: a class entry stays
// until exit.
class JSONRPCClasses : public ::testing::Environment {
public:
	void SetUp() override { register_jsonrpc_types(); }
};

const ::testing::Environment *const jsonrpc_classes = ::testing::AddGlobalTestEnvironment(new JSONRPCClasses);

std::string text(const String &p_text) {
	const ByteString bytes = p_text.utf8();
	return std::string(bytes.get_data());
}

const char *const HANDLERS = "extends JSONRPC\n"
							 "var calls = []\n"
							 "func add(a, b):\n\tcalls.append(\"add\")\n\treturn a + b\n"
							 "func note(x):\n\tcalls.append(\"note \" + str(x))\n"
							 "func two(x, y):\n\tcalls.append(\"two \" + str(x) + \" \" + str(y))\n\treturn [x, y]\n";

class JSONRPCTest : public ::testing::Test {
protected:
	JSONRPC *rpc = nullptr;
	std::vector<Object *> owned;

	static void SetUpTestSuite() {
		ZVScriptTestEnvironment::ensure();
		// The language learnt the class names when it was set up, before this one.
		ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
		if (!language->global_indices.has("JSONRPC")) {
			language->add_global_constant("JSONRPC", Ref<ZVScriptNativeClass>(new_object<ZVScriptNativeClass>(StringName("JSONRPC"))));
		}
	}

	Ref<ZVScript> compiled(const char *p_source) {
		Ref<ZVScript> script;
		script.create_new();
		script->set_source_code(String::utf8(p_source));
		EXPECT_EQ(script->reload(), OK) << p_source;
		return script;
	}

	Object *scripted(Object *p_object, const char *p_source) {
		p_object->set_script(RefPtr::share(compiled(p_source).ptr()));
		owned.push_back(p_object);
		return p_object;
	}

	void SetUp() override { rpc = static_cast<JSONRPC *>(scripted(new_object<JSONRPC>(), HANDLERS)); }
	void TearDown() override {
		for (Object *object : owned) {
			free_object(object);
		}
	}

	std::string process(const std::string &p_request) { return text(rpc->process_string(String::utf8(p_request.c_str()))); }
	std::string calls(Object *p_target = nullptr) { return text(String(Variant((p_target ? p_target : rpc)->get("calls")))); }
};

TEST_F(JSONRPCTest, RequestsGiveTheirResponseText) {
	const std::string invalid = R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})";
	const struct {
		const char *request;
		std::string response;
	} cases[] = {
		{ "", "" },
		{ "{", R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})" },
		{ "42", invalid },
		{ "\"text\"", invalid },
		{ "[]", invalid },
		{ R"({"jsonrpc":"2.0","method":"nope","id":"a"})", R"({"error":{"code":-32601,"message":"Method not found: nope"},"id":"a","jsonrpc":"2.0"})" },
		// Without an id too, and with no method at all.
		{ R"({"method":"nope"})", R"({"error":{"code":-32601,"message":"Method not found: nope"},"id":null,"jsonrpc":"2.0"})" },
		{ R"({"id":4})", R"({"error":{"code":-32601,"message":"Method not found: "},"id":4,"jsonrpc":"2.0"})" },
		// A method that is no text is looked up by its display text.
		{ R"({"method":5,"id":2})", R"({"error":{"code":-32601,"message":"Method not found: 5"},"id":2,"jsonrpc":"2.0"})" },
		{ R"({"method":"$/x","id":1})", "" },
		{ R"({"jsonrpc":"2.0","method":"add","params":[2,3],"id":1})", R"({"id":1,"jsonrpc":"2.0","result":5})" },
		{ R"({"method":"add","params":[2,3]})", "" },
		{ R"({"method":"add","params":[2,3],"id":null})", "" },
		{ R"({"method":"note","params":{"k":1},"id":"n"})", R"({"id":"n","jsonrpc":"2.0","result":null})" },
		{ R"({"method":"note","params":null})", "" },
		// A call that fails inside still answers, with a null result.
		{ R"({"method":"add","params":[1],"id":9})", R"({"id":9,"jsonrpc":"2.0","result":null})" },
		{ R"([{"method":"add","params":[1,1],"id":1},{"method":"note","params":[7]},{"method":"$/y"}])", R"([{"id":1,"jsonrpc":"2.0","result":2},null,null])" },
		{ "[[1],2]", "[" + invalid + "," + invalid + "]" },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(process(c.request), c.response) << c.request;
	}
	EXPECT_EQ(calls(), "[add, add, add, note {k:1}, note Null, add, note 7]");
}

TEST_F(JSONRPCTest, OutputIsCanonicalJSONForPython) {
	const std::string ours = process(R"({"method":"two","params":["é\n",{"z":1,"a":[true,0.5]}],"id":[1]})");
	FILE *check = popen("/usr/bin/python3 -c \"import json,sys; t=sys.stdin.read(); "
						"sys.exit(t != json.dumps(json.loads(t), sort_keys=True, separators=(',', ':'), ensure_ascii=False))\"",
			"w");
	ASSERT_NE(check, nullptr);
	fputs(ours.c_str(), check);
	// The oracle's exit status says whether python3 writes the same text.
	EXPECT_EQ(pclose(check), 0) << ours;
	EXPECT_EQ(ours, "{\"id\":[1],\"jsonrpc\":\"2.0\",\"result\":[\"é\\n\",{\"a\":[true,0.5],\"z\":1}]}");
}

TEST_F(JSONRPCTest, EngineMethodsAreNotReachable) {
	for (const char *method : { "free", "call", "callv", "set", "get", "set_script", "connect", "emit_signal", "notification",
				 "get_class", "process_string", "process_action", "set_scope", "has_method" }) {
		const std::string request = std::string(R"({"method":")") + method + R"(","params":[],"id":1})";
		EXPECT_EQ(process(request), std::string(R"({"error":{"code":-32601,"message":"Method not found: )") + method + R"("},"id":1,"jsonrpc":"2.0"})");
	}
	// Still alive and scripted.
	EXPECT_EQ(process(R"({"method":"add","params":[1,2],"id":1})"), R"({"id":1,"jsonrpc":"2.0","result":3})");
}

TEST_F(JSONRPCTest, ScopesRouteByTheTextBeforeTheLastSlash) {
	Object *formatter = scripted(new_object<Object>(), "extends Object\nvar calls = []\nfunc format(v):\n\tcalls.append(v)\n\treturn \"<\" + str(v) + \">\"\n");
	rpc->set_scope("text", formatter);
	EXPECT_EQ(process(R"({"method":"text/format","params":3,"id":1})"), R"({"id":1,"jsonrpc":"2.0","result":"<3>"})");
	EXPECT_EQ(process(R"({"method":"text/free","id":2})"), R"({"error":{"code":-32601,"message":"Method not found: free"},"id":2,"jsonrpc":"2.0"})");
	// An unregistered base path stays on the dispatcher, with the whole name.
	EXPECT_EQ(process(R"({"method":"other/format","id":3})"), R"({"error":{"code":-32601,"message":"Method not found: other/format"},"id":3,"jsonrpc":"2.0"})");
	EXPECT_EQ(calls(formatter), "[3]");

	// The empty scope takes every name without a slash.
	rpc->set_scope("", formatter);
	EXPECT_EQ(process(R"({"method":"format","params":[1],"id":4})"), R"({"id":4,"jsonrpc":"2.0","result":"<1>"})");
	EXPECT_EQ(process(R"({"method":"add","params":[1,2],"id":5})"), R"({"error":{"code":-32601,"message":"Method not found: add"},"id":5,"jsonrpc":"2.0"})");

	// A null target, and a target freed while its scope stays, answer "not found".
	rpc->set_scope("", nullptr);
	EXPECT_EQ(process(R"({"method":"add","id":6})"), R"({"error":{"code":-32601,"message":"Method not found: add"},"id":6,"jsonrpc":"2.0"})");
	owned.erase(std::find(owned.begin(), owned.end(), formatter));
	free_object(formatter);
	EXPECT_EQ(process(R"({"method":"text/format","id":7})"), R"({"error":{"code":-32601,"message":"Method not found: format"},"id":7,"jsonrpc":"2.0"})");
}

// Each request of a batch goes once it is answered: what the handlers kept or returned of
// it must stay whole.
TEST_F(JSONRPCTest, BatchAnswersOutliveTheirRequests) {
	Object *keeper = scripted(new_object<Object>(), "extends Object\nvar kept = []\nfunc keep(v):\n\tkept.append(v)\n\treturn v\n");
	rpc->set_scope("k", keeper);
	EXPECT_EQ(process(R"([{"method":"k/keep","params":{"b":[1,2],"a":"x"},"id":1},{"method":"k/keep","params":[[3]],"id":2},{"method":"k/keep","params":{"c":{}}}])"),
			R"([{"id":1,"jsonrpc":"2.0","result":{"a":"x","b":[1,2]}},{"id":2,"jsonrpc":"2.0","result":[3]},null])");
	EXPECT_EQ(text(JSON::write_value(keeper->get("kept"), "", 0, true)), R"([{"a":"x","b":[1,2]},[3],{"c":{}}])");
}

TEST_F(JSONRPCTest, BuildersKeepTheirMemberOrder) {
	const struct {
		Dictionary dict;
		std::string keys;
	} cases[] = {
		{ rpc->make_request("m", Array(), 1), "[jsonrpc, method, params, id]" },
		{ rpc->make_notification("m", 5), "[jsonrpc, method, params]" },
		{ rpc->make_response(5, "x"), "[jsonrpc, id, result]" },
		{ rpc->make_response_error(-32602, "bad"), "[jsonrpc, error, id]" },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(text(String(Variant(c.dict.keys()))), c.keys);
		EXPECT_EQ(text(String(c.dict.get("jsonrpc"))), "2.0");
	}
	const Dictionary err = rpc->make_response_error(-32602, "bad");
	EXPECT_EQ(err.get("id").get_type(), Variant::NIL);
	EXPECT_EQ(text(String(Variant(Dictionary(err.get("error")).keys()))), "[code, message]");
	// Through the script interface, the id defaults to null.
	const Dictionary by_call = rpc->call("make_response_error", 1, "m");
	EXPECT_EQ(by_call.get("id").get_type(), Variant::NIL);
	EXPECT_EQ(ClassDB::get_integer_constant("JSONRPC", "INTERNAL_ERROR"), -32603);
	EXPECT_TRUE(rpc->is_class("JSONRPC"));
}

} // namespace
