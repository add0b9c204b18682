/*
 * Checks Resource against the process-wide LoadedResourceCache, which maps a path to the live
 * resource that holds it, and against the owners a resource notifies of changes. Test classes are
 * registered with ClassDB before the first test, since duplicating a resource makes the copy from
 * its registered class. Because the cache is shared by the whole process and several tests count
 * its entries, each test has to leave it empty, by clearing paths or by letting its resources die.
 * Expected errors are caught with ReportCapture and compared by text, so rewording a condition in
 * the engine breaks these tests.
 */
#include "core/resource.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/array.h"
#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "tests/core/resource_test_support.h"
#include "tests/test_utils.h"

namespace {

// An owner that stops listening as soon as it hears of a change.
class ResourceTestLeavingOwner : public Object {
	ZARVO_CLASS(ResourceTestLeavingOwner, Object);

public:
	int changes = 0;

	// Removes this owner from inside the notification, so the set changes while the caller is
	// still going through it. The count shows whether the owner was reached exactly once.
	void resource_changed(const Ref<Resource> &p_resource) {
		changes++;
		p_resource->remove_owner(this);
	}

protected:
	// Binding publishes the handler under the name "resource_changed", the same name the signal
	// test connects to.
	static void register_methods() { ClassDB::bind_method("resource_changed", &ResourceTestLeavingOwner::resource_changed); }
};

// An owner that lets go of the resource when it changes, as one that replaces it would.
class ResourceTestDroppingOwner : public Object {
	ZARVO_CLASS(ResourceTestDroppingOwner, Object);

public:
	Ref<Resource> held;
	int changes = 0;

	// Releasing held may drop the last counted handle to the very resource that is sending the
	// notice. This owner does not remove itself from the set, so its id is still there when the
	// resource is destroyed.
	void resource_changed(const Ref<Resource> &p_resource) {
		(void)p_resource;
		changes++;
		held.unref();
	}

protected:
	static void register_methods() { ClassDB::bind_method("resource_changed", &ResourceTestDroppingOwner::resource_changed); }
};

} // namespace

// Sits outside the unnamed namespaces, so it has external linkage. A class used with duplicate
// must be listed here, or the copy cannot be created and comes back null.
void register_resource_test_classes() {
	ClassDB::register_class<Resource>();
	ClassDB::register_class<ResourceTestItem>();
	ClassDB::register_class<ResourceTestOwner>();
	ClassDB::register_class<ResourceTestLeavingOwner>();
	ClassDB::register_class<ResourceTestDroppingOwner>();
}

namespace {

// GoogleTest runs SetUp before the first test, so the classes are registered at that point and not
// during static initialisation, whose order across source files is unspecified.
class ResourceTestEnvironment : public ::testing::Environment {
public:
	void SetUp() override { register_resource_test_classes(); }
};

// The variable exists only to make the call run before main. GoogleTest takes ownership of the
// environment and deletes it, so nothing here may free it.
const ::testing::Environment *const resource_test_environment =
		::testing::AddGlobalTestEnvironment(new ResourceTestEnvironment);

// Returns the only handle to a new item, so a single unref in a test destroys it. The value serves
// to tell items and their copies apart.
Ref<ResourceTestItem> make_item(int p_value = 0) {
	Ref<ResourceTestItem> item;
	item.create_new();
	item->value = p_value;
	return item;
}

} // namespace

// Pins what scripts and the editor see of a plain Resource: class name, bound methods, signal and
// property list.
TEST(ResourceTest, ClassIdentityAndScriptInterface) {
	Ref<Resource> res;
	res.create_new();
	EXPECT_EQ(text_of(res->get_class()), "Resource");
	EXPECT_TRUE(res->is_class("Reference"));
	EXPECT_EQ(String(ClassDB::get_parent_class("Resource")), String("Reference"));
	EXPECT_EQ(text_of(res->base_extension()), "res");
	EXPECT_TRUE(res->allows_builtin_script());
	EXPECT_TRUE(res->editor_can_reload());
	EXPECT_FALSE(res->get_rid().is_valid());
	EXPECT_TRUE(res->has_signal("changed"));
	for (const char *method : { "set_path", "take_over_path", "get_path", "set_name", "get_name", "get_rid",
				 "set_local_to_scene", "is_local_to_scene", "get_local_scene", "setup_local_to_scene", "emit_changed",
				 "duplicate" }) {
		EXPECT_TRUE(res->has_method(method)) << method;
	}

	// The category first, then the group and the three properties; the path is editor only.
	List<PropertyInfo> plist;
	res->get_property_list(&plist);
	std::vector<std::string> names;
	for (List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
		names.push_back(text_of(E->get().name));
		if (E->get().name == "resource_path") {
			EXPECT_EQ(E->get().usage, uint32_t(PROPERTY_USAGE_EDITOR));
		} else if (E->get().name == "resource_name" || E->get().name == "resource_local_to_scene") {
			EXPECT_EQ(E->get().usage, uint32_t(PROPERTY_USAGE_DEFAULT));
		}
	}
	// Collects the names between the "Resource" category and the next category. The category entry
	// itself only switches the flag and is not pushed, so the leading "Resource" in the expected
	// list is the group of the same name.
	std::vector<std::string> own;
	bool in_resource = false;
	for (List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
		if (E->get().usage == PROPERTY_USAGE_CATEGORY) {
			in_resource = E->get().name == "Resource";
		} else if (in_resource) {
			own.push_back(text_of(E->get().name));
		}
	}
	EXPECT_EQ(own, (std::vector<std::string>{ "Resource", "resource_local_to_scene", "resource_path", "resource_name", "script" }));

	// The script-facing setter goes through the cache like the native one.
	res->call(StringName("set_path"), Variant("res://script_set.res"));
	EXPECT_EQ(LoadedResourceCache::get("res://script_set.res"), res.ptr());
	res->set(StringName("resource_name"), Variant("named"));
	EXPECT_EQ(text_of(res->get_name()), "named");
}

// The path_changes counter shows how often the path hook ran: once for a.res, not for the repeat,
// then for b.res and for the empty path, which makes three.
TEST(ResourceTest, PathEntersMovesAndLeavesTheCache) {
	Ref<ResourceTestItem> item = make_item();
	item->set_path("res://a.res");
	EXPECT_TRUE(LoadedResourceCache::has("res://a.res"));
	EXPECT_EQ(LoadedResourceCache::get("res://a.res"), item.ptr());
	EXPECT_EQ(LoadedResourceCache::cached_count(), 1);
	EXPECT_EQ(item->path_changes, 1);

	// The same path again changes nothing and does not run the hook.
	item->set_path("res://a.res");
	EXPECT_EQ(item->path_changes, 1);

	item->set_path("res://b.res");
	EXPECT_FALSE(LoadedResourceCache::has("res://a.res"));
	EXPECT_EQ(LoadedResourceCache::get("res://b.res"), item.ptr());
	EXPECT_EQ(item->path_changes, 2);

	// An empty path takes the resource out of the cache and is not stored as an entry of its own,
	// hence a count of 0.
	item->set_path("");
	EXPECT_EQ(LoadedResourceCache::cached_count(), 0);
	EXPECT_EQ(item->path_changes, 3);

	// The cache entry does not keep the item alive: unref drops the only handle, the item is
	// destroyed, and its entry goes with it.
	item->set_path("res://c.res");
	item.unref();
	EXPECT_FALSE(LoadedResourceCache::has("res://c.res"));
	EXPECT_EQ(LoadedResourceCache::get_ref("res://c.res").is_null(), true);
}

// A path held by another live resource is refused by set_path; only take_over_path may move the
// entry.
TEST(ResourceTest, ClashWithoutTakeOverKeepsTheOldPath) {
	Ref<ResourceTestItem> a = make_item(1);
	Ref<ResourceTestItem> b = make_item(2);
	a->set_path("res://p.res");
	b->set_path("res://q.res");
	{
		ReportCapture capture;
		b->set_path("res://p.res");
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"exists\" is true.");
	}
	// Refused before anything changed: b still holds its own path and entry.
	EXPECT_EQ(text_of(b->get_path()), "res://q.res");
	EXPECT_EQ(LoadedResourceCache::get("res://q.res"), b.ptr());
	EXPECT_EQ(LoadedResourceCache::get("res://p.res"), a.ptr());
	// Still 1, from q.res: the hook does not run for a refused path.
	EXPECT_EQ(b->path_changes, 1);
}

// Two resources can carry the same path text after a take-over, but only one holds the cache
// entry. The former holder must therefore check that an entry is its own before removing it, both
// when destroyed and when given another path.
TEST(ResourceTest, TakeOverAndTheFormerHoldersDestruction) {
	Ref<ResourceTestItem> a = make_item(1);
	Ref<ResourceTestItem> b = make_item(2);
	a->set_name("first");
	a->set_path("res://p.res");
	b->take_over_path("res://p.res");
	// The take-over empties the former holder's name but leaves its path text, so get_path alone
	// does not prove that a resource is the cached one.
	EXPECT_EQ(text_of(a->get_name()), "");
	EXPECT_EQ(text_of(a->get_path()), "res://p.res");
	EXPECT_EQ(LoadedResourceCache::get("res://p.res"), b.ptr());

	// Destroying the former holder leaves the entry of the resource that took it over.
	a.unref();
	EXPECT_EQ(LoadedResourceCache::get("res://p.res"), b.ptr());
	Ref<Resource> found = LoadedResourceCache::get_ref("res://p.res");
	EXPECT_EQ(found.ptr(), b.ptr());

	// A former holder that moves away does not take the entry with it either.
	Ref<ResourceTestItem> c = make_item(3);
	c->set_path("res://r.res");
	// Here found is b, which moves from p.res to r.res. Its own old entry goes, while c still
	// carries the text r.res without holding it. When c then moves to s.res, the r.res entry has
	// to stay with b.
	found->take_over_path("res://r.res");
	EXPECT_FALSE(LoadedResourceCache::has("res://p.res"));
	c->set_path("res://s.res");
	EXPECT_EQ(LoadedResourceCache::get("res://r.res"), b.ptr());
	EXPECT_EQ(LoadedResourceCache::get("res://s.res"), c.ptr());
}

TEST(ResourceTest, ListCachedGivesAHandleToEachEntry) {
	Ref<ResourceTestItem> a = make_item();
	Ref<ResourceTestItem> b = make_item();
	a->set_path("res://one.res");
	b->set_path("res://two.res");
	List<Ref<Resource>> listed;
	LoadedResourceCache::list_cached(&listed);
	ASSERT_EQ(listed.size(), 2);
	bool saw_a = false;
	bool saw_b = false;
	// The order of the list is not relied on; each item only has to turn up somewhere in it.
	for (List<Ref<Resource>>::Element *E = listed.front(); E; E = E->next()) {
		saw_a = saw_a || E->get().ptr() == a.ptr();
		saw_b = saw_b || E->get().ptr() == b.ptr();
	}
	EXPECT_TRUE(saw_a && saw_b);
	// One handle is the local one and the second sits in the list, so listing gives out counted
	// handles that keep the resources alive while the list exists.
	EXPECT_EQ(a->get_reference_count(), 2u);
}

TEST(ResourceTest, ClearReportsAndListsOnlyWithVerboseOutput) {
	Ref<ResourceTestItem> a = make_item();
	for (bool verbose : { false, true }) {
		// Setting an unchanged path does nothing, so the item's path must be emptied at the end of
		// each pass. Otherwise the second pass would enter nothing and clear() would have nothing
		// to report.
		a->set_path("res://left.res");
		PrintCapture print(verbose);
		ReportCapture capture;
		LoadedResourceCache::clear();
		// The summary is reported once in both modes; verbose output only adds the printed line
		// that names the resource and its class.
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Resources still in use at exit (run with --verbose for details).");
		EXPECT_EQ(print.has("Resource still in use: res://left.res (ResourceTestItem)"), verbose);
		EXPECT_FALSE(LoadedResourceCache::has("res://left.res"));
		// The resource still carries the path; clearing it now touches no entry.
		a->set_path("");
	}
	ReportCapture quiet;
	LoadedResourceCache::clear();
	EXPECT_EQ(quiet.count(), 0u);
}

TEST(ResourceTest, OwnersAreNotifiedInIdOrderAndGoneOnesReported) {
	Ref<ResourceTestItem> item = make_item();
	ResourceTestOwner *first = new_object<ResourceTestOwner>();
	ResourceTestOwner *gone = new_object<ResourceTestOwner>();
	ResourceTestOwner *last = new_object<ResourceTestOwner>();
	item->add_owner(first);
	item->add_owner(gone);
	item->add_owner(last);
	// Adding an owner a second time has no effect: the set stays at three and this owner hears of
	// the change once.
	item->add_owner(last);
	EXPECT_EQ(item->get_owners().size(), 3);
	// Freed without being removed first. Owners are kept by object id, so the walk fails to find
	// this one, reports it and goes on to the rest.
	free_object(gone);
	{
		ReportCapture capture;
		item->notify_change_to_owners();
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!obj\" is true. Continuing.");
	}
	EXPECT_EQ(first->changes, 1);
	EXPECT_EQ(last->changes, 1);
	EXPECT_EQ(first->last.ptr(), item.ptr());
	first->last.unref();
	last->last.unref();
	// The gone id stays in the set.
	EXPECT_EQ(item->get_owners().size(), 3);
	item->remove_owner(first);
	item->remove_owner(last);
	free_object(first);
	free_object(last);
}

// emit_changed emits the "changed" signal the class lists, once per call, with the binds.
TEST(ResourceTest, EmitChangedReachesEveryListenerOfTheChangedSignal) {
	ASSERT_TRUE(ClassDB::has_signal("ResourceTestItem", "changed"));
	Ref<ResourceTestItem> item = make_item();
	ResourceTestOwner *first = new_object<ResourceTestOwner>();
	ResourceTestOwner *second = new_object<ResourceTestOwner>();
	// The bound item arrives as the handler's argument, which is why the owner's last handle names
	// it further down.
	Vector<Variant> binds;
	binds.push_back(Variant(item));
	ASSERT_EQ(item->connect("changed", first, "resource_changed", binds), OK);
	// Joins the name at run time, so it does not come from the same literal as the other
	// connection. Both must still resolve to the one "changed" signal.
	ASSERT_EQ(item->connect(StringName(String("chan") + "ged"), second, "resource_changed", binds), OK);
	item->emit_changed();
	item->emit_changed();
	EXPECT_EQ(first->changes, 2);
	EXPECT_EQ(second->changes, 2);
	EXPECT_EQ(first->last.ptr(), item.ptr());
	item->disconnect("changed", first, "resource_changed");
	item->emit_changed();
	EXPECT_EQ(first->changes, 2);
	EXPECT_EQ(second->changes, 3);
	// The binds hold a handle to the item that emits, so a connection left in place could keep the
	// item alive through itself.
	item->disconnect("changed", second, "resource_changed");
	first->last.unref();
	second->last.unref();
	free_object(first);
	free_object(second);
}

TEST(ResourceTest, OwnersLeavingWhileNotifiedAreSafe) {
	// Each owner removes itself from the set that is being walked.
	Ref<ResourceTestItem> item = make_item();
	ResourceTestLeavingOwner *first = new_object<ResourceTestLeavingOwner>();
	ResourceTestOwner *middle = new_object<ResourceTestOwner>();
	ResourceTestLeavingOwner *last = new_object<ResourceTestLeavingOwner>();
	// Owners that leave are placed on both sides of one that stays, so the walk must survive a
	// removal and still reach those after it.
	item->add_owner(first);
	item->add_owner(middle);
	item->add_owner(last);
	{
		ReportCapture capture;
		item->notify_change_to_owners();
		EXPECT_EQ(capture.count(), 0u);
	}
	EXPECT_EQ(first->changes, 1);
	EXPECT_EQ(middle->changes, 1);
	EXPECT_EQ(last->changes, 1);
	EXPECT_EQ(item->get_owners().size(), 1);
	middle->last.unref();
	item->remove_owner(middle);
	free_object(first);
	free_object(middle);
	free_object(last);
}

TEST(ResourceTest, AnOwnerDroppingTheLastHandleWhileNotifiedIsSafe) {
	// Only the first owner keeps the resource alive; the notice is sent through a plain
	// pointer, as a resource's own code sends it.
	ResourceTestDroppingOwner *first = new_object<ResourceTestDroppingOwner>();
	ResourceTestLeavingOwner *second = new_object<ResourceTestLeavingOwner>();
	Resource *raw = nullptr;
	{
		Ref<ResourceTestItem> item = make_item();
		// Takes the plain pointer while a handle exists. After this block first->held is the only
		// handle left, so the resource lives exactly as long as that owner keeps it.
		raw = item.ptr();
		first->held = item;
		item->add_owner(first);
		item->add_owner(second);
	}
	{
		ReportCapture capture;
		// The resource has to keep itself alive for the length of this call, because the first
		// owner gives up the last handle in the middle of it. Once the call returns, raw points to
		// a destroyed object and must not be used.
		raw->notify_change_to_owners();
		// Destroyed once the walk is over, still owned by the first.
		EXPECT_EQ(capture.count(), 1u);
		EXPECT_TRUE(capture.has_condition("Resource is still owned."));
	}
	EXPECT_EQ(first->changes, 1);
	// The second owner was still reached, so losing the last handle in the first callback did not
	// cut the walk short.
	EXPECT_EQ(second->changes, 1);
	free_object(first);
	free_object(second);
}

TEST(ResourceTest, DestroyedWhileOwnedWarns) {
	ResourceTestOwner *owner = new_object<ResourceTestOwner>();
	Ref<ResourceTestItem> item = make_item();
	item->add_owner(owner);
	ReportCapture capture;
	// Being an owner holds no reference, so this destroys the item although its set is not empty.
	// The result is a warning, not an error that stops the destruction.
	item.unref();
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Resource is still owned.");
	EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);
	free_object(owner);
}

// Runs the same source through a shallow and a deep copy. Plain values and the name carry over in
// both; the path does not, since the source still holds that cache entry.
TEST(ResourceTest, DuplicateSharesOrCopiesByFlagAndUsage) {
	Ref<ResourceTestItem> sub = make_item(7);
	Ref<ResourceTestItem> copied = make_item(8);
	Ref<ResourceTestItem> item = make_item(5);
	item->transient = 9;
	item->set_name("orig");
	item->set_path("res://dup.res");
	item->sub = sub;
	item->copied_sub = copied;
	Array inner;
	inner.push_back(1);
	item->list.push_back(Variant(inner));

	for (bool deep : { false, true }) {
		Ref<ResourceTestItem> dup = item->duplicate(deep);
		ASSERT_TRUE(dup.is_valid());
		EXPECT_EQ(dup->value, 5);
		// The source has 9 here, but this property is left out of the copy, which keeps its
		// default of 0.
		EXPECT_EQ(dup->transient, 0);
		EXPECT_EQ(text_of(dup->get_name()), "orig");
		EXPECT_EQ(text_of(dup->get_path()), "");
		// Shared without the flag, copied with it. The value 7 checked next holds either way, so
		// only this pointer comparison tells the two apart.
		EXPECT_EQ(dup->sub.ptr() == sub.ptr(), !deep);
		ASSERT_TRUE(dup->sub.is_valid());
		EXPECT_EQ(Ref<ResourceTestItem>(dup->sub)->value, 7);
		// The copy-on-duplicate bit copies the sub-resource even without the flag.
		ASSERT_TRUE(dup->copied_sub.is_valid());
		EXPECT_NE(dup->copied_sub.ptr(), copied.ptr());
		// Arrays are always copied: shallow without the flag, deep with it.
		Array outer = dup->list;
		outer.push_back(2);
		EXPECT_EQ(item->list.size(), 1);
		// Measured anew in each pass because the shallow pass changes the source. There the inner
		// array is shared, so the push takes it from 1 to 2; in the deep pass it starts at 2 and
		// stays at 2.
		const int before = inner.size();
		Array dup_inner = outer[0];
		dup_inner.push_back(3);
		EXPECT_EQ(inner.size(), deep ? before : before + 1);
	}

	// A null object property with the flag keeps the new object's default.
	item->sub.unref();
	Ref<ResourceTestItem> dup = item->duplicate(true);
	EXPECT_TRUE(dup->sub.is_null());
}

// The remap goes from an original to its copy and is passed through the whole operation, so a
// local sub-resource reached twice is copied once.
TEST(ResourceTest, LocalSceneCopyMapsASharedLocalSubResourceOnce) {
	Ref<ResourceTestItem> local = make_item(3);
	local->set_local_to_scene(true);
	Ref<ResourceTestItem> shared = make_item(4);
	Ref<ResourceTestItem> item = make_item(1);
	// Both properties name the same local item, and both must end up naming the same copy.
	item->sub = local;
	item->copied_sub = local;
	Array list;
	// The shared item is not local to scene and sits inside an array, so it must not gain an entry
	// in the remap.
	list.push_back(Variant(shared));
	item->list = list;

	Object *scene = new_object<Object>();
	Map<Ref<Resource>, Ref<Resource>> remap;
	Ref<ResourceTestItem> copy = item->duplicate_for_local_scene(scene, remap);
	ASSERT_TRUE(copy.is_valid());
	EXPECT_EQ(copy->get_local_scene<Object>(), scene);
	ASSERT_TRUE(copy->sub.is_valid());
	EXPECT_NE(copy->sub.ptr(), local.ptr());
	EXPECT_EQ(copy->sub.ptr(), copy->copied_sub.ptr());
	EXPECT_EQ(Ref<ResourceTestItem>(copy->sub)->get_local_scene<Object>(), scene);
	// Arrays stay shared.
	Array copied_list = copy->list;
	copied_list.push_back(1);
	// The source list held one element and now shows the one pushed through the copy as well, so
	// both resources use the same array.
	EXPECT_EQ(item->list.size(), 2);
	EXPECT_EQ(remap.size(), 1);
	remap.clear();
	free_object(scene);
}

TEST(ResourceTest, DuplicateOfAnUncreatableClassFails) {
	// Object registered as an abstract-like class: a Resource subclass that ClassDB
	// knows only by name cannot be made, so duplicate reports and gives null.
	class Unregistered : public Resource {
	public:
		String get_class() const override { return "NoSuchResourceClass"; }
	};
	// Constructed directly, without ClassDB. Only duplicate needs the class name, which it cannot
	// turn into an object.
	Ref<Resource> res(new_object<Unregistered>());
	ReportCapture capture;
	EXPECT_TRUE(res->duplicate().is_null());
	// The failed creation may add a report of its own before this one, so the count is a lower
	// bound and only the last report is compared.
	ASSERT_GE(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"r.is_null()\" is true. Returned: Ref<Resource>()");
}

TEST(ResourceTest, TranslationRemapMembershipIsSetOnce) {
	Ref<ResourceTestItem> item = make_item();
	EXPECT_FALSE(item->is_translation_remapped());
	{
		ReportCapture capture;
		// Unmarking an item that is not marked, and marking one twice, must both pass without a
		// report.
		item->mark_translation_remapped(false);
		item->mark_translation_remapped(true);
		item->mark_translation_remapped(true);
		EXPECT_EQ(capture.count(), 0u);
	}
	EXPECT_TRUE(item->is_translation_remapped());
	item->mark_translation_remapped(false);
	EXPECT_FALSE(item->is_translation_remapped());
	// A resource destroyed while listed leaves the list.
	item->mark_translation_remapped(true);
	item.unref();
}

namespace {

// An error handler that looks at the cache, as a debugger's or logger's handler may.
struct CacheReadingHandler {
	// Registered by address, so this object must stay where it is from construction until the
	// destructor removes the entry.
	ErrorHandlerEntry entry;
	std::vector<int> counts_seen;

	// Runs in the middle of a report and calls back into the cache. If the cache reported while
	// holding its lock, this call could wait for a lock its own thread already holds.
	static void handler(void *p_userdata, const char *, const char *, int, const char *, const char *, ErrorKind) {
		static_cast<CacheReadingHandler *>(p_userdata)->counts_seen.push_back(LoadedResourceCache::cached_count());
	}

	CacheReadingHandler() {
		entry.errfunc = &handler;
		entry.userdata = this;
		add_error_handler(&entry);
	}
	~CacheReadingHandler() { remove_error_handler(&entry); }
};

} // namespace

TEST(ResourceTest, CacheReportsAreMadeOutsideTheCacheLock) {
	Ref<ResourceTestItem> a = make_item(1);
	Ref<ResourceTestItem> b = make_item(2);
	a->set_path("res://held.res");
	ReportCapture capture;
	CacheReadingHandler reader;
	b->set_path("res://held.res");
	// One report, made while a's entry is the only one in the cache.
	EXPECT_EQ(reader.counts_seen, std::vector<int>{ 1 });

	LoadedResourceCache::clear();
	ASSERT_EQ(reader.counts_seen.size(), 2u);
	// By the time clear() reports, the entries are already gone, so the handler sees 0.
	EXPECT_EQ(reader.counts_seen[1], 0);
	a->set_path("");
}

TEST(ResourceTest, CopiesOfResourcesThatReferToThemselvesEnd) {
	// a refers to b and b back to a; c refers to itself and is local to scene.
	Ref<ResourceTestItem> a = make_item(1);
	Ref<ResourceTestItem> b = make_item(2);
	// Closes a cycle of counted handles. Copying a copies b, and b leads back to a, whose copy is
	// still in progress; that link is reported and left null so that the recursion ends.
	a->sub = b;
	b->sub = a;
	{
		ReportCapture capture;
		Ref<ResourceTestItem> copy = a->duplicate(true);
		ASSERT_TRUE(copy.is_valid());
		Ref<ResourceTestItem> copied_b = copy->sub;
		ASSERT_TRUE(copied_b.is_valid());
		EXPECT_NE(copied_b.ptr(), b.ptr());
		EXPECT_EQ(copied_b->value, 2);
		EXPECT_TRUE(copied_b->sub.is_null());
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"refers_back\" is true. Continuing.");
		// Without the flag the sub-resource is shared, which needs no guard.
		Ref<ResourceTestItem> shallow = a->duplicate(false);
		EXPECT_EQ(shallow->sub.ptr(), b.ptr());
		EXPECT_EQ(capture.count(), 1u);
	}
	// Breaks the cycle; otherwise a and b would keep each other alive and never be destroyed.
	b->sub.unref();

	Ref<ResourceTestItem> c = make_item(3);
	c->set_local_to_scene(true);
	// The shortest cycle, and local to scene, so that the local-scene copy takes the same guard.
	c->sub = c;
	{
		ReportCapture capture;
		Object *scene = new_object<Object>();
		Map<Ref<Resource>, Ref<Resource>> remap;
		Ref<ResourceTestItem> copy = c->duplicate_for_local_scene(scene, remap);
		ASSERT_TRUE(copy.is_valid());
		EXPECT_TRUE(copy->sub.is_null());
		EXPECT_EQ(capture.count(), 1u);
		free_object(scene);
	}
	// The item holds a handle to itself, which must go before the last outside handle does.
	c->sub.unref();
}

// Owners on several threads add and remove themselves on one shared resource at once (the
// shape of a level instanced on loading threads): the set keeps exactly who is left.
TEST(ResourceThreadsTest, OwnersOnSeveralThreadsAddAndRemoveThemselvesAtOnce) {
	Ref<Resource> shared;
	shared.create_new();
	const int per_thread = 500;
	// Sized before any thread starts, and each thread appends only to its own list, so the lists
	// need no lock. The shared resource is the only thing the threads contend for.
	std::vector<std::vector<Object *>> kept(4);
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&, t]() {
			for (int i = 0; i < per_thread; i++) {
				Object *owner = new_object<Object>();
				shared->add_owner(owner);
				// Odd rounds leave again and even rounds stay: 250 of 500 for each thread, 1000
				// owners in all.
				if (i % 2) {
					shared->remove_owner(owner);
					free_object(owner);
				} else {
					kept[t].push_back(owner);
				}
			}
		});
	}
	for (std::thread &thread : threads) {
		thread.join();
	}
	// Works on a copy of the set, because the loop below removes owners from the resource while
	// looking them up here.
	const Set<ObjectID> owners = shared->get_owners();
	EXPECT_EQ(owners.size(), 4 * per_thread / 2);
	for (std::vector<Object *> &list : kept) {
		for (Object *owner : list) {
			EXPECT_TRUE(owners.has(owner->get_instance_id()));
			shared->remove_owner(owner);
			free_object(owner);
		}
	}
	// An empty set also means that the resource is destroyed without the still-owned warning.
	EXPECT_TRUE(shared->get_owners().empty());
}
