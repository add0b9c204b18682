// Camera feeds: ids picked among the registered feeds, the feed list and its signals,
// activation lines, and the image pushes that allocate and fill the feed's textures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/print_string.h"
#include "servers/camera_server.h"
#include "tests/servers/visual_server_test_fixture.h"
#include "tests/test_utils.h"

namespace {

std::string text(const String &p_string) {
	return p_string.utf8().get_data();
}

// Starting this feed's device always fails, so set_active(true) on it must leave it inactive and
// print no activation line.
class RefusingFeed : public CameraFeed {
	ZARVO_CLASS(RefusingFeed, CameraFeed);

public:
	bool start_device() override { return false; }
};

// Writes both server signals into one list, so a test can check the order of additions against
// removals as well as the ids they carried.
class FeedSignalLog : public Object {
	ZARVO_CLASS(FeedSignalLog, Object);

public:
	std::vector<std::string> events;
	void on_added(int p_id) { events.push_back("added " + std::to_string(p_id)); }
	void on_removed(int p_id) { events.push_back("removed " + std::to_string(p_id)); }

protected:
	// The fixture connects by name, so these strings must match the ones given to connect() in
	// SetUp().
	static void register_methods() {
		ClassDB::bind_method("on_added", &FeedSignalLog::on_added);
		ClassDB::bind_method("on_removed", &FeedSignalLog::on_removed);
	}
};

// Registers the classes before the first test runs, because the fixture's SetUp() already creates
// objects of two of them.
class FeedClasses : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<CameraServer>();
		ClassDB::register_class<CameraFeed>();
		ClassDB::register_class<RefusingFeed>();
		ClassDB::register_class<FeedSignalLog>();
	}
};

// Initialising this variable adds the environment before main() starts the tests. GoogleTest owns
// the object from then on, so nothing here deletes it.
const ::testing::Environment *const feed_classes = ::testing::AddGlobalTestEnvironment(new FeedClasses);

// Collects the lines printed between its construction and destruction. The registered entry holds
// this object's address, so it must stay where it was built and not be copied.
struct FeedLines {
	PrintHandlerEntry entry;
	std::vector<std::string> lines;
	static void handler(void *p_self, const String &p_string, bool) {
		static_cast<FeedLines *>(p_self)->lines.push_back(text(p_string));
	}
	FeedLines() {
		entry.printfunc = handler;
		entry.userdata = this;
		add_print_handler(&entry);
	}
	~FeedLines() { remove_print_handler(&entry); }
};

class CameraFeedServerTest : public DummyVisualServerFixture {
protected:
	CameraServer *server = nullptr;
	FeedSignalLog *log = nullptr;

	void SetUp() override {
		DummyVisualServerFixture::SetUp();
		// A server left over from an earlier test would still hold the singleton and its feeds
		// would shift every expected id, so the test stops here.
		ASSERT_EQ(CameraServer::get_singleton(), nullptr);
		server = new_object<CameraServer>();
		log = new_object<FeedSignalLog>();
		// Connected before any feed is added, so the log holds the signals of the whole test.
		server->connect("camera_feed_added", log, "on_added");
		server->connect("camera_feed_removed", log, "on_removed");
	}
	void TearDown() override {
		// The log goes first, while the server it is connected to still exists. Freeing the server
		// must then clear the singleton, which the next SetUp() checks.
		free_object(log);
		free_object(server);
		EXPECT_EQ(CameraServer::get_singleton(), nullptr);
		DummyVisualServerFixture::TearDown();
	}
	// Makes a feed without adding it to the server. Its id is picked at creation from the feeds
	// registered then, so two feeds made in a row can have the same one.
	Ref<CameraFeed> feed() {
		Ref<CameraFeed> f;
		f.create_new();
		return f;
	}
	Ref<Image> image(int p_width, int p_height, Image::Format p_format) {
		Ref<Image> img;
		img.create_new();
		img->create(p_width, p_height, false, p_format);
		return img;
	}
};

} // namespace

TEST_F(CameraFeedServerTest, IdsComeFromTheRegisteredFeedsAndAreNeverShared) {
	Ref<CameraFeed> a = feed();
	Ref<CameraFeed> b = feed();
	// Neither is registered yet: both are made with id 1.
	EXPECT_EQ(a->get_id(), 1);
	EXPECT_EQ(b->get_id(), 1);
	server->add_feed(a);
	// Feed a already holds id 1 in the list, so adding b moves it to the next free id, 2.
	server->add_feed(b);
	EXPECT_EQ(b->get_id(), 2);
	EXPECT_EQ(server->get_feed_by_id(1), a);
	EXPECT_EQ(server->get_feed_by_id(2), b);
	Ref<CameraFeed> c = feed();
	EXPECT_EQ(c->get_id(), 3);
	server->add_feed(c);
	// Ids 1 and 3 stay registered, so the next feed made fills the gap with 2 and does not get 4.
	server->remove_feed(b);
	EXPECT_EQ(feed()->get_id(), 2);

	// The same feed twice: listed twice, one removal takes the first entry only.
	server->add_feed(a);
	// The list is now a, c, a. Feed a keeps id 1 although that id is already listed, because the
	// entry holding it is a itself.
	EXPECT_EQ(server->get_feed_count(), 3);
	EXPECT_EQ(a->get_id(), 1);
	// Takes the first a and leaves c, a, which is why index 1 still gives a afterwards.
	server->remove_feed(a);
	EXPECT_EQ(server->get_feed_count(), 2);
	EXPECT_EQ(server->get_feed(1), a);
	// A feed that was never added and a null reference both leave the list alone and send no
	// signal, so the log below ends with the removal of a.
	server->remove_feed(feed());
	server->remove_feed(Ref<CameraFeed>());
	EXPECT_EQ(log->events, (std::vector<std::string>{ "added 1", "added 2", "added 3", "removed 2", "added 1", "removed 1" }));

	const Array listed = server->get_feeds();
	ASSERT_EQ(listed.size(), 2);
	EXPECT_EQ(Object::cast_to<CameraFeed>(listed[0].operator Object *()), c.ptr());

	// The list has two entries, so index 2 is the first one past its end. The three reports are
	// the two bad indexes and the null feed.
	ReportCapture reports;
	EXPECT_TRUE(server->get_feed(-1).is_null());
	EXPECT_TRUE(server->get_feed(2).is_null());
	server->add_feed(Ref<CameraFeed>());
	ASSERT_EQ(reports.count(), 3u);
	EXPECT_EQ(reports.last().condition, "Condition \"p_feed.is_null()\" is true.");
}

TEST_F(CameraFeedServerTest, ConstantsAndDefaults) {
	const char *const zero[] = { "FEED_RGBA_IMAGE", "FEED_YCBCR_IMAGE", "FEED_Y_IMAGE" };
	// Tells a constant whose value is 0 from a name that is not bound.
	bool valid = false;
	for (const char *name : zero) {
		EXPECT_EQ(ClassDB::get_integer_constant("CameraServer", name, &valid), 0) << name;
		EXPECT_TRUE(valid);
	}
	EXPECT_EQ(ClassDB::get_integer_constant("CameraServer", "FEED_CBCR_IMAGE", &valid), 1);
	Ref<CameraFeed> f = feed();
	EXPECT_EQ(text(f->get_name()), "???");
	EXPECT_EQ(f->get_datatype(), CameraFeed::FEED_RGB);
	// Flips the picture vertically within the unit square: y becomes 1 - y, so (0.25, 0.25) goes
	// to (0.25, 0.75).
	EXPECT_EQ(f->get_transform(), Transform2D(1, 0, 0, -1, 0, 1));
	EXPECT_FALSE(bool(f->get("feed_is_active")));
	// A feed owns two textures from its creation, before any image is pushed. Index 2 is out of
	// range and gives an invalid RID.
	EXPECT_TRUE(f->get_texture(0).is_valid());
	EXPECT_TRUE(f->get_texture(1).is_valid());
	EXPECT_FALSE(f->get_texture(2).is_valid());
}

TEST_F(CameraFeedServerTest, ActivationPrintsItsLines) {
	Ref<CameraFeed> f = feed();
	f->set_name("Front");
	Ref<RefusingFeed> refusing;
	refusing.create_new();
	FeedLines lines;
	f->set_active(true);
	f->set_active(true);
	refusing->set_active(true);
	EXPECT_FALSE(refusing->is_active());
	f->set_active(false);
	f->set_active(false);
	// Five calls on the two feeds print two lines: repeating the current state prints nothing, and
	// neither does a start that the device refuses.
	EXPECT_EQ(lines.lines, (std::vector<std::string>{ "Activate Front", "Deactivate Front" }));
}

TEST_F(CameraFeedServerTest, PushesAllocateOnANewSizeAndSetTheDataType) {
	Ref<CameraFeed> f = feed();
	// Inactive: nothing happens, not even the data type.
	f->set_YCbCr_img(image(4, 4, Image::FORMAT_RGB8));
	EXPECT_EQ(f->get_datatype(), CameraFeed::FEED_RGB);
	EXPECT_EQ(f->get_base_width(), 0);

	f->set_active(true);
	// The base width is still 0, so this first push differs in size and allocates the texture.
	f->set_RGB_img(image(640, 480, Image::FORMAT_RGB8));
	EXPECT_EQ(f->get_base_width(), 640);
	EXPECT_EQ(vs->texture_get_format(f->get_texture(0)), Image::FORMAT_RGB8);
	EXPECT_EQ(vs->texture_get_flags(f->get_texture(0)), 7u);

	// The size is the same as in the push before, yet the data type must still change.
	f->set_YCbCr_img(image(640, 480, Image::FORMAT_RGB8));
	EXPECT_EQ(f->get_datatype(), CameraFeed::FEED_YCBCR);

	// Planes: only the Y size is compared, so the first change reallocates both.
	f->set_YCbCr_imgs(image(320, 240, Image::FORMAT_R8), image(160, 120, Image::FORMAT_RG8));
	EXPECT_EQ(f->get_datatype(), CameraFeed::FEED_YCBCR_SEP);
	EXPECT_EQ(f->get_base_width(), 320);
	EXPECT_EQ(vs->texture_get_format(f->get_texture(0)), Image::FORMAT_R8);
	// Other flags than after the RGB push show that texture 0 was allocated anew and not just
	// filled with new data.
	EXPECT_EQ(vs->texture_get_flags(f->get_texture(0)), 2048u);
	EXPECT_EQ(vs->texture_get_format(f->get_texture(1)), Image::FORMAT_RG8);
	EXPECT_EQ(vs->texture_get_flags(f->get_texture(1)), 2048u);

	ReportCapture reports;
	f->set_RGB_img(Ref<Image>());
	f->set_YCbCr_img(Ref<Image>());
	// A good first plane does not save the push: with the second one null, the call is refused as
	// a whole.
	f->set_YCbCr_imgs(image(1, 1, Image::FORMAT_R8), Ref<Image>());
	ASSERT_EQ(reports.count(), 3u);
	EXPECT_EQ(reports.reports[0].condition, "Condition \"p_rgb_img.is_null()\" is true.");
	EXPECT_EQ(reports.reports[1].condition, "Condition \"p_ycbcr_img.is_null()\" is true.");
	EXPECT_EQ(reports.reports[2].condition, "Condition \"p_cbcr_img.is_null()\" is true.");
	// The refused pushes were for other data types too, so an unchanged type shows that the null
	// check comes before the type is set.
	EXPECT_EQ(f->get_datatype(), CameraFeed::FEED_YCBCR_SEP);
}

TEST_F(CameraFeedServerTest, AllocationTakesOnlySizesAndFormatsTheServerCanHold) {
	Ref<CameraFeed> f = feed();
	// Inactive feeds still allocate.
	f->allocate_texture(64, 32, Image::FORMAT_RGBA8, VisualServer::TEXTURE_TYPE_2D, CameraFeed::FEED_YCBCR);
	EXPECT_EQ(f->get_base_width(), 64);
	EXPECT_EQ(vs->texture_get_format(f->get_texture(0)), Image::FORMAT_RGBA8);
	EXPECT_EQ(f->get_datatype(), CameraFeed::FEED_YCBCR);

	// Each row breaks one argument and keeps the others valid: zero width, negative height, a
	// width that is too large, and a format just below and just past the valid range.
	const struct {
		int width, height, format;
	} refused[] = { { 0, 32, Image::FORMAT_RGBA8 }, { 64, -1, Image::FORMAT_RGBA8 }, { 16385, 32, Image::FORMAT_RGBA8 },
		{ 64, 32, -1 }, { 64, 32, Image::FORMAT_MAX } };
	for (const auto &row : refused) {
		// A fresh capture for each row, so the count belongs to that row alone.
		ReportCapture reports;
		// Asks for FEED_RGB while the feed is FEED_YCBCR, so a refusal that came after the type
		// was set would show.
		f->allocate_texture(row.width, row.height, row.format, VisualServer::TEXTURE_TYPE_2D, CameraFeed::FEED_RGB);
		EXPECT_EQ(reports.count(), 1u) << row.width << "x" << row.height << " " << row.format;
		EXPECT_EQ(f->get_base_width(), 64);
		EXPECT_EQ(f->get_datatype(), CameraFeed::FEED_YCBCR);
	}
}

TEST_F(CameraFeedServerTest, AScriptMadeServerNeverTakesTheSingleton) {
	// Created by class name while the fixture's server already holds the singleton. Neither making
	// nor freeing this second server may change the holder.
	Object *made = ClassDB::instance("CameraServer");
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(CameraServer::get_singleton(), server);
	free_object(made);
	EXPECT_EQ(CameraServer::get_singleton(), server);
	// Feeds keep taking their ids from the platform's server.
	server->add_feed(feed());
	// Id 2 shows that a new feed looks at the fixture's server, where id 1 is now taken.
	EXPECT_EQ(feed()->get_id(), 2);
}
