// Binding layers: data a library attaches to any object through the language, made on
// demand, told of count changes of counted objects, freed with the object or with the
// layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "core/reference.h"
#include "modules/zvnative/nativescript/nativescript_rows.h"
#include "tests/modules/zvnative/nativescript/nativescript_test_library.h"
#include "tests/test_utils.h"

namespace {

using namespace zvn_rows;

// What one layer's functions were called with, in call order.
struct Layer {
	std::string name;
	// Not owned and used without a null check, so a Layer needs its vector before any of its
	// functions run. Layers that share one vector show the order of calls between them.
	std::vector<std::string> *calls = nullptr;
	// What `decremented` answers for this layer. False means the object is to be kept.
	bool answer = true;
	int allocations = 0;
	// The tag passed to the latest `allocate`. Null means either that none has run or that the
	// object's class had no tag under this index.
	const void *last_tag = nullptr;

	void note(const std::string &p_what) { calls->push_back(name + " " + p_what); }
};

// The layer itself serves as the binding. Tests can then compare the answer of a binding query
// with `&first`, and the functions that receive only the binding can still find their Layer.
void *allocate(void *p_data, const void *p_tag, zarvo_object *) {
	Layer *layer = static_cast<Layer *>(p_data);
	layer->allocations++;
	layer->last_tag = p_tag;
	layer->note("allocate");
	return layer;
}

// Receives both the registered data and the binding. They must be equal because `allocate`
// returned its own data pointer.
void free_binding(void *p_data, void *p_binding) {
	EXPECT_EQ(p_data, p_binding);
	static_cast<Layer *>(p_data)->note("free");
}

void incremented(void *p_binding, zarvo_object *) {
	static_cast<Layer *>(p_binding)->note("incremented");
}

zarvo_bool decremented(void *p_binding, zarvo_object *) {
	Layer *layer = static_cast<Layer *>(p_binding);
	layer->note("decremented");
	return layer->answer ? ZARVO_TRUE : ZARVO_FALSE;
}

void free_data(void *p_data) {
	static_cast<Layer *>(p_data)->note("free_data");
}

// The result holds the address of `p_layer`, so the Layer must stay where it is until its index is
// unregistered. The initialiser is positional and has to follow the field order of the struct.
zarvo_nativescript_binding_functions functions_of(Layer &p_layer) {
	return { allocate, free_binding, incremented, decremented, &p_layer, free_data };
}

// Both layers log to one vector, so a single comparison checks what was called and in which order.
// Each test unregisters its layers itself, before the Layer objects they point to are destroyed.
class NativeScriptBindingsTest : public NativeScriptLibraryTest {
protected:
	std::vector<std::string> calls;
	Layer first{ "first", &calls };
	Layer second{ "second", &calls };
};

// Index 0 is given up while 1 is still in use, so the next registration has to fill the gap with 0
// instead of answering 2.
TEST_F(NativeScriptBindingsTest, IndexesAreReusedLowestFirst) {
	EXPECT_EQ(zarvo_nativescript_register_binding_functions(functions_of(first)), 0);
	EXPECT_EQ(zarvo_nativescript_register_binding_functions(functions_of(second)), 1);
	zarvo_nativescript_unregister_binding_functions(0);
	// No object has asked for this layer's data yet, so there is no binding to free and only the
	// layer's own data is released.
	EXPECT_EQ(calls, (std::vector<std::string>{ "first free_data" }));
	Layer third{ "third", &calls };
	EXPECT_EQ(zarvo_nativescript_register_binding_functions(functions_of(third)), 0);

	Object *object = new_object<Object>();
	// The answer must come from the layer registered at index 0 now, not from the one that held it
	// before.
	EXPECT_EQ(zarvo_nativescript_get_instance_binding_data(0, object), &third);
	free_object(object);
	zarvo_nativescript_unregister_binding_functions(0);
	zarvo_nativescript_unregister_binding_functions(1);
}

TEST_F(NativeScriptBindingsTest, BadIndexesAreReported) {
	zarvo_nativescript_register_binding_functions(functions_of(first));
	zarvo_nativescript_register_binding_functions(functions_of(second));
	// Unregistering empties slot 1 but does not shorten the list. That is why the messages below
	// still give a size of 2.
	zarvo_nativescript_unregister_binding_functions(1);
	Object *object = new_object<Object>();
	ReportCapture reports;
	EXPECT_EQ(zarvo_nativescript_get_instance_binding_data(7, object), nullptr);
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().function, "get_instance_binding_data");
	EXPECT_EQ(reports.last().condition, "Index p_idx = 7 is out of bounds (binding_functions.size() = 2).");
	// A negative index and the emptied slot are two separate refusals: -1 fails the bounds check,
	// while 1 is within bounds and fails because nothing is registered there.
	EXPECT_EQ(zarvo_nativescript_get_instance_binding_data(-1, object), nullptr);
	EXPECT_EQ(zarvo_nativescript_get_instance_binding_data(1, object), nullptr);
	EXPECT_EQ(reports.last().condition, "Condition \"!binding_functions[p_idx].first\" is true. Returned: nullptr");
	zarvo_nativescript_unregister_binding_functions(2);
	EXPECT_EQ(reports.last().function, "unregister_binding_functions");
	EXPECT_EQ(reports.last().condition, "Index p_idx = 2 is out of bounds (binding_functions.size() = 2).");
	// One report for each refused call: the queries for 7, -1 and 1, and the unregistering of 2.
	EXPECT_EQ(reports.count(), 4u);
	EXPECT_EQ(first.allocations, 0);
	free_object(object);
	zarvo_nativescript_unregister_binding_functions(0);
}

TEST_F(NativeScriptBindingsTest, DataIsMadeOnceWithTheGlobalTagAndFreedWithTheObject) {
	Object *early = new_object<Object>();
	// A holder made before any layer exists grows when a layer's data is asked for.
	EXPECT_NE(early->get_script_instance_binding(language->get_language_index()), nullptr);
	const int index = zarvo_nativescript_register_binding_functions(functions_of(first));
	int tag = 0;
	zarvo_nativescript_set_global_type_tag(index, "Object", &tag);
	EXPECT_EQ(zarvo_nativescript_get_global_type_tag(index, "Object"), &tag);
	EXPECT_EQ(zarvo_nativescript_get_global_type_tag(index, "Node"), nullptr);
	EXPECT_EQ(zarvo_nativescript_get_global_type_tag(index + 5, "Object"), nullptr);

	EXPECT_EQ(zarvo_nativescript_get_instance_binding_data(index, early), &first);
	// The second query must return the stored binding. The count of one allocation below would be
	// 2 if it were made again.
	EXPECT_EQ(zarvo_nativescript_get_instance_binding_data(index, early), &first);
	EXPECT_EQ(first.allocations, 1);
	EXPECT_EQ(first.last_tag, &tag);
	EXPECT_EQ(zarvo_nativescript_get_instance_binding_data(index, nullptr), nullptr);

	Ref<Reference> counted;
	counted.create_new();
	EXPECT_EQ(zarvo_nativescript_get_instance_binding_data(index, counted.ptr()), &first);
	EXPECT_EQ(first.last_tag, nullptr); // no tag for "Reference" under this index
	// Drops the lines logged while the bindings were made, so the comparisons below see only what
	// freeing causes.
	calls.clear();
	// A plain Object is not counted, so its layer hears only the free and no count change.
	free_object(early);
	EXPECT_EQ(calls, (std::vector<std::string>{ "first free" }));
	// This drops the last reference. The layer is asked first, answers true, and only then is the
	// object freed along with its data.
	counted = Ref<Reference>();
	EXPECT_EQ(calls, (std::vector<std::string>{ "first free", "first decremented", "first free" }));
	zarvo_nativescript_unregister_binding_functions(index);
}

// Readers of a made binding take no lock: while other threads keep reading it, the
// object's array of bindings is replaced by longer ones as layers are added, and one layer
// is dropped and its index reused. Every read answers the one binding, every new layer
// gets its own, and the dropped layer's binding is freed once.
TEST_F(NativeScriptBindingsTest, AMadeBindingReadsTheSameWhileLayersComeAndGo) {
	const int index = zarvo_nativescript_register_binding_functions(functions_of(first));
	Object *object = new_object<Object>();
	// The binding has to exist before the readers start. Otherwise they would go through
	// `allocate`, which writes to the layer and its log without any lock.
	ASSERT_EQ(zarvo_nativescript_get_instance_binding_data(index, object), &first);

	std::atomic<bool> stop{ false };
	std::atomic<int> wrong{ 0 };
	std::vector<std::thread> readers;
	// Until the join below, only EXPECT is used. A failing ASSERT would return from the test with
	// threads still joinable, and destroying such a std::thread ends the process.
	for (int r = 0; r < 2; r++) {
		readers.emplace_back([&]() {
			while (!stop.load()) {
				if (zarvo_nativescript_get_instance_binding_data(index, object) != &first) {
					wrong++;
				}
			}
		});
	}
	// Kept apart from `calls` so that the frees of the added layers can be counted on their own.
	std::vector<std::string> layer_calls;
	// A deque does not move its elements on push_back. The registered functions hold the address
	// of each Layer, which a growing vector would invalidate.
	std::deque<Layer> layers;
	std::vector<int> indexes;
	for (int i = 0; i < 40; i++) {
		layers.push_back(Layer{ "layer" + std::to_string(i), &layer_calls });
		// Takes the address of the stored element, so the layer has to be pushed before it is
		// registered.
		indexes.push_back(zarvo_nativescript_register_binding_functions(functions_of(layers.back())));
		EXPECT_EQ(zarvo_nativescript_get_instance_binding_data(indexes.back(), object), &layers.back());
	}
	zarvo_nativescript_unregister_binding_functions(indexes[3]);
	Layer reused{ "reused", &layer_calls };
	// The index just given up is the only free one, so it is also the lowest. `indexes[3]`
	// therefore stays correct and now names `reused`.
	EXPECT_EQ(zarvo_nativescript_register_binding_functions(functions_of(reused)), indexes[3]);
	EXPECT_EQ(zarvo_nativescript_get_instance_binding_data(indexes[3], object), &reused);
	stop.store(true);
	for (std::thread &reader : readers) {
		reader.join();
	}
	EXPECT_EQ(wrong.load(), 0);
	for (int i = 0; i < 40; i++) {
		EXPECT_EQ(zarvo_nativescript_get_instance_binding_data(indexes[i], object), i == 3 ? &reused : &layers[i]);
	}
	EXPECT_EQ(std::count(layer_calls.begin(), layer_calls.end(), "layer3 free"), 1);

	layer_calls.clear();
	calls.clear();
	// Each layer's free goes to its own log: one line in `calls` for `first`, and 40 in
	// `layer_calls` for the 39 remaining added layers plus `reused`.
	free_object(object);
	EXPECT_EQ(calls, (std::vector<std::string>{ "first free" }));
	EXPECT_EQ(layer_calls.size(), 40u); // one free per layer still in use
	zarvo_nativescript_unregister_binding_functions(index);
	for (int i = 0; i < 40; i++) {
		zarvo_nativescript_unregister_binding_functions(indexes[i]);
	}
}

// Follows one counted object with data from two layers through a copy, a release, a refusal and
// the replacement of a layer.
TEST_F(NativeScriptBindingsTest, CountChangesReachEveryLayerAndAFalseAnswerStopsTheRest) {
	const int a = zarvo_nativescript_register_binding_functions(functions_of(first));
	const int b = zarvo_nativescript_register_binding_functions(functions_of(second));
	Ref<Reference> counted;
	counted.create_new();
	// Called only to make the data. A layer is told of count changes for objects that have its
	// binding, and the lower index comes first.
	zarvo_nativescript_get_instance_binding_data(a, counted.ptr());
	zarvo_nativescript_get_instance_binding_data(b, counted.ptr());
	calls.clear();

	{
		// The copy takes the count from 1 to 2. Leaving the block takes it back to 1, so both
		// layers are told of the decrement although the object lives on.
		Ref<Reference> second_owner = counted;
		EXPECT_EQ(calls, (std::vector<std::string>{ "first incremented", "second incremented" }));
	}
	EXPECT_EQ(calls, (std::vector<std::string>{ "first incremented", "second incremented", "first decremented", "second decremented" }));

	// The first layer keeps the object: the second is not asked and the object stays.
	calls.clear();
	first.answer = false;
	// Calls the language's hook directly, without touching the count. The refusal can be seen
	// while `counted` still owns its reference.
	EXPECT_FALSE(language->binding_refcount_decremented(counted.ptr()));
	EXPECT_EQ(calls, (std::vector<std::string>{ "first decremented" }));
	first.answer = true;

	// Unregistering frees every object's data of that layer, then the layer's own.
	calls.clear();
	zarvo_nativescript_unregister_binding_functions(a);
	EXPECT_EQ(calls, (std::vector<std::string>{ "first free", "first free_data" }));
	// A new layer at the same index makes fresh data for the object.
	Layer third{ "third", &calls };
	EXPECT_EQ(zarvo_nativescript_register_binding_functions(functions_of(third)), a);
	EXPECT_EQ(zarvo_nativescript_get_instance_binding_data(a, counted.ptr()), &third);
	// The object goes while the layers at both indexes are still registered, so its data is handed
	// back before the Layer objects are unregistered.
	counted = Ref<Reference>();
	zarvo_nativescript_unregister_binding_functions(a);
	zarvo_nativescript_unregister_binding_functions(b);
}

TEST_F(NativeScriptBindingsTest, ALanguageBeyondTheObjectsSlotsIsRefused) {
	const int index = zarvo_nativescript_register_binding_functions(functions_of(first));
	const int saved = language->get_language_index();
	// Slots run from 0 to BINDING_SLOT_COUNT - 1, so this is the first index an object has no slot
	// for.
	language->set_language_index(Object::BINDING_SLOT_COUNT);
	Object *object = new_object<Object>();
	{
		ReportCapture reports;
		// The language's own function and the library-facing query must both answer null with a
		// report, and neither may reach `allocate`.
		EXPECT_EQ(language->create_binding_data(object), nullptr);
		EXPECT_EQ(zarvo_nativescript_get_instance_binding_data(index, object), nullptr);
		EXPECT_GE(reports.count(), 2u);
	}
	EXPECT_EQ(first.allocations, 0);
	// The real index is put back before the object is freed and before the fixture ends, since it
	// names the language's slot in objects.
	language->set_language_index(saved);
	free_object(object);
	zarvo_nativescript_unregister_binding_functions(index);
}

} // namespace
