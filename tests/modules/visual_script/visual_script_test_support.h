#ifndef ZARVO_TESTS_VISUAL_SCRIPT_TEST_SUPPORT_H
#define ZARVO_TESTS_VISUAL_SCRIPT_TEST_SUPPORT_H

// The fixture of the visual script tests, which registers the classes (the module does not
// yet), and helpers that show what a script holds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/message_queue.h"
#include "core/project_settings.h"
#include "modules/visual_script/visual_script_instance.h"
#include "modules/visual_script/visual_script_language.h"
#include "tests/modules/visual_script/visual_script_test_nodes.h"
#include "tests/test_utils.h"

namespace visual_script_test {

inline std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

inline void register_classes() {
	// The module's registration may have brought the engine's classes in already.
	if (!ClassDB::class_exists("VisualScriptTestFixedNode")) {
		ClassDB::register_class<VisualScript>();
		ClassDB::register_virtual_class<VisualScriptNode>();
		ClassDB::register_class<VisualScriptFunctionState>();
		ClassDB::register_class<VisualScriptFunction>();
		ClassDB::register_class<VisualScriptTestFixedNode>();
		ClassDB::register_class<VisualScriptTestPortsNode>();
	}
}

template <class T>
Ref<T> make() {
	Ref<T> r;
	r.create_new();
	return r;
}

inline Ref<VisualScriptTestPortsNode> ports_node(int p_sequence_outputs, int p_value_inputs, int p_value_outputs) {
	Ref<VisualScriptTestPortsNode> n = make<VisualScriptTestPortsNode>();
	n->sequence_outputs = p_sequence_outputs;
	n->value_inputs = p_value_inputs;
	n->value_outputs = p_value_outputs;
	return n;
}

// The reports' conditions, in order.
inline std::vector<std::string> conditions(const ReportCapture &p_capture) {
	std::vector<std::string> out;
	for (const ReportCapture::Report &r : p_capture.reports) {
		out.push_back(r.condition);
	}
	return out;
}

// The reports as "function: condition".
inline std::vector<std::string> reports(const ReportCapture &p_capture) {
	std::vector<std::string> out;
	for (const ReportCapture::Report &r : p_capture.reports) {
		out.push_back(r.function + ": " + r.condition);
	}
	return out;
}

inline std::vector<int> ints(const Array &p_array) {
	std::vector<int> out;
	for (int i = 0; i < p_array.size(); i++) {
		out.push_back(int(p_array[i]));
	}
	return out;
}

class VisualScriptFixture : public ::testing::Test {
protected:
	static void SetUpTestSuite() { register_classes(); }
};

// Also the language, the settings and the message queue that running scripts read, each
// made for the test when none exists yet.
class VisualScriptRuntimeFixture : public VisualScriptFixture {
protected:
	VisualScriptLanguage *language = nullptr;
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;

	void SetUp() override {
		if (!VisualScriptLanguage::get_singleton()) {
			language = new_object<VisualScriptLanguage>();
		}
		if (!ProjectSettings::get_singleton()) {
			settings = new_object<ProjectSettings>();
		}
		if (!MessageQueue::get_singleton()) {
			queue = new_object<MessageQueue>();
		}
	}
	void TearDown() override {
		if (queue) {
			queue->flush();
			free_object(queue);
		}
		if (settings) {
			free_object(settings);
		}
		if (language) {
			free_object(language);
		}
	}
};

} // namespace visual_script_test

#endif // ZARVO_TESTS_VISUAL_SCRIPT_TEST_SUPPORT_H
