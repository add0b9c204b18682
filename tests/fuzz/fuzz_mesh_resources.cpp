// Turns arbitrary bytes into the property writes a loader makes to a MultiMesh (formats
// of any number, counts small, negative or past the memory limit, transform, colour and
// custom arrays of any length, bulk arrays near the right length, instance writes at any
// index), to a MeshLibrary (item paths of any id and field, shape arrays of any length
// and content) and to a Skin (bind counts and bind paths of any index); then reads every
// listed property back and saves each resource as text. No input may crash, allocate
// without bound, read out of range, trip a sanitizer or leave an engine block behind.

#include <unistd.h>

#include <string>

#include "core/io/resource_saver.h"
#include "core/message_queue.h"
#include "core/os/dir_access.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/mesh.h"
#include "scene/resources/mesh_library.h"
#include "scene/resources/multimesh.h"
#include "scene/resources/navigation_mesh.h"
#include "scene/resources/resource_format_text.h"
#include "scene/resources/skin.h"
#include "scene/resources/texture.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_scene_support.h"
#include "tests/fuzz/fuzz_surface_input.h"

namespace {

MessageQueue *queue = nullptr;
VisualServer *server = nullptr;
Ref<ResourceFormatSaverText> text_saver;
std::string save_path;

void release_all() {
	ResourceSaver::remove_resource_format_saver(text_saver);
	text_saver.unref();
	ResourceFormatSaverText::singleton = nullptr;
	server->finish();
	free_object(server);
	free_object(queue);
	remove(save_path.c_str());
}

// The byte, word and float reading of the surface fuzzers, with counts of this target's
// own limits.
struct Reader : fuzz_surface::Input {
	Reader(const uint8_t *p_data, size_t p_size) :
			fuzz_surface::Input{ p_data, p_size } {}
	bool more() const { return at < size; }
	// Counts and indices: mostly small, sometimes negative, sometimes past what may be
	// allocated. The accepted ones stay small, so that a save stays quick.
	int count() {
		const uint8_t b = byte();
		switch (b) {
			case 255:
				return -int(byte()) - 1;
			case 254:
				return 0x7fffffff;
			case 253:
				return 19173962; // just past 1 GiB of instances in either transform format
			case 252:
				return (1 << 20) + 1; // one bind past the limit
			case 251:
				return 1000 + byte();
			default:
				return b % 12;
		}
	}
	template <size_t N>
	const char *pick(const char *const (&p_list)[N]) {
		return p_list[byte() % N];
	}
	String number() { return String::from_int64(count()); }
};

const char *const MULTIMESH_KEYS[] = { "color_format", "transform_format", "custom_data_format", "instance_count",
	"visible_instance_count", "mesh", "transform_array", "transform_2d_array", "color_array", "custom_data_array" };
const char *const ITEM_FIELDS[] = { "name", "mesh", "mesh_transform", "shape", "shapes", "navmesh", "navmesh_transform",
	"preview", "", "colour" };
const char *const BIND_FIELDS[] = { "name", "bone", "pose", "", "weight" };

// A value of any kind a file may hold for a key.
Variant value(Reader &p_in) {
	switch (p_in.byte() % 14) {
		case 0:
			return p_in.count();
		case 1:
			return String("a") + p_in.number();
		case 2: {
			Ref<ArrayMesh> m;
			m.create_new();
			return m;
		}
		case 3: {
			Ref<BoxShape> s;
			s.create_new();
			return s;
		}
		case 4: {
			Ref<ImageTexture> t;
			t.create_new();
			return t;
		}
		case 5: {
			Ref<NavigationMesh> n;
			n.create_new();
			return n;
		}
		case 6: {
			const float x = p_in.real();
			const float y = p_in.real();
			return Transform(Basis(x, 0, 0, 0, y, 0, 0, 0, 1), Vector3(p_in.real(), 0, 0));
		}
		case 7: {
			const float x = p_in.real();
			return Transform2D(x, 0, 0, 1, p_in.real(), 0);
		}
		case 8: {
			PoolVector3Array a;
			const int n = p_in.byte() % 50;
			for (int i = 0; i < n; i++) {
				const float x = p_in.real();
				const float y = p_in.real();
				a.push_back(Vector3(x, y, p_in.real()));
			}
			return a;
		}
		case 9: {
			PoolVector2Array a;
			const int n = p_in.byte() % 40;
			for (int i = 0; i < n; i++) {
				const float x = p_in.real();
				a.push_back(Vector2(x, p_in.real()));
			}
			return a;
		}
		case 10: {
			PoolColorArray a;
			const int n = p_in.byte() % 14;
			for (int i = 0; i < n; i++) {
				const float r = p_in.real();
				const float g = p_in.real();
				const float b = p_in.real();
				a.push_back(Color(r, g, b, p_in.real()));
			}
			return a;
		}
		case 11: {
			// A shape list: any length, any entries.
			Array a;
			const int n = p_in.byte() % 7;
			for (int i = 0; i < n; i++) {
				a.push_back(p_in.byte() & 1 ? value(p_in) : Variant(Transform()));
			}
			return a;
		}
		case 12:
			return p_in.real();
		default:
			return Variant();
	}
}

void read_all(const Ref<Resource> &p_res) {
	List<PropertyInfo> list;
	p_res->get_property_list(&list);
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		p_res->get(e->get().name);
	}
}

void run_input(const uint8_t *p_data, size_t p_size) {
	Reader in(p_data, p_size);
	Ref<MultiMesh> mm;
	mm.create_new();
	Ref<MeshLibrary> lib;
	lib.create_new();
	Ref<Skin> skin;
	skin.create_new();

	for (int step = 0; step < 64 && in.more(); step++) {
		switch (in.byte() % 9) {
			case 0: {
				const char *key = in.pick(MULTIMESH_KEYS);
				const uint8_t how = in.byte();
				const Variant v = how & 1 ? Variant(in.count()) : value(in);
				mm->set(key, v);
			} break;
			case 1: {
				const int index = in.count();
				switch (in.byte() % 6) {
					case 0:
						mm->set_instance_transform(index, Transform(Basis(), Vector3(in.real(), 0, 0)));
						break;
					case 1:
						mm->set_instance_transform_2d(index, Transform2D(in.real(), 0, 0, 1, 0, 0));
						break;
					case 2:
						mm->set_instance_color(index, Color(in.real(), 0, 0));
						break;
					case 3:
						mm->set_instance_custom_data(index, Color(0, in.real(), 0));
						break;
					default:
						mm->get_instance_transform(index);
						mm->get_instance_transform_2d(index);
						mm->get_instance_color(index);
						mm->get_instance_custom_data(index);
				}
			} break;
			case 2: {
				// Near the right length of the current layout, now and then exact.
				const int per = (mm->get_transform_format() == MultiMesh::TRANSFORM_3D ? 12 : 8) +
						(mm->get_color_format() == MultiMesh::COLOR_FLOAT ? 4 : mm->get_color_format() ? 1 : 0) +
						(mm->get_custom_data_format() == MultiMesh::CUSTOM_DATA_FLOAT ? 4 : mm->get_custom_data_format() ? 1 : 0);
				const int len = per * mm->get_instance_count() + int(in.byte() % 5) - 2;
				PoolRealArray bulk;
				for (int i = 0; i < len && i < 4096; i++) {
					bulk.push_back(in.real());
				}
				mm->set_as_bulk_array(bulk);
			} break;
			case 3:
			case 4:
			{
				// Each read in its own statement: the order of arguments is the compiler's.
				const String id = in.number();
				const String path = "item/" + id + "/" + in.pick(ITEM_FIELDS);
				lib->set(path, value(in));
			} break;
			case 5: {
				const int id = in.count();
				switch (in.byte() % 6) {
					case 0:
						lib->create_item(id);
						break;
					case 1:
						lib->remove_item(id);
						break;
					case 2:
						lib->clear();
						break;
					case 3:
						lib->get("item/" + String::from_int64(id) + "/" + in.pick(ITEM_FIELDS));
						break;
					case 4:
						lib->find_item_by_name(String("a") + in.number());
						lib->get_last_unused_item_id();
						break;
					default:
						lib->call("set_item_shapes", id, value(in));
				}
			} break;
			case 6:
			case 7:
				if (in.byte() & 1) {
					skin->set("bind_count", in.count());
				} else {
					const String index = in.number();
					const String path = "bind/" + index + "/" + in.pick(BIND_FIELDS);
					skin->set(path, value(in));
				}
				break;
			default: {
				const int index = in.count();
				switch (in.byte() % 4) {
					case 0:
						skin->add_bind(index, Transform());
						break;
					case 1:
						skin->clear_binds();
						break;
					default:
						skin->get_bind_bone(index);
						skin->get_bind_name(index);
						skin->get_bind_pose(index);
				}
			}
		}
	}

	// What the limits promise.
	FUZZ_CHECK(mm->get_instance_count() >= 0);
	const int64_t instance_bytes = mm->get_transform_format() == MultiMesh::TRANSFORM_3D ? 80 : 56;
	FUZZ_CHECK(int64_t(mm->get_instance_count()) * instance_bytes <= MultiMesh::MAX_INSTANCE_DATA);
	FUZZ_CHECK(mm->get_visible_instance_count() >= -1);
	if (mm->get_transform_format() == MultiMesh::TRANSFORM_3D) {
		FUZZ_CHECK(mm->_get_transform_array().size() == 4 * mm->get_instance_count());
	} else {
		FUZZ_CHECK(mm->_get_transform_2d_array().size() == 3 * mm->get_instance_count());
	}
	FUZZ_CHECK(skin->get_bind_count() >= 0 && skin->get_bind_count() <= Skin::MAX_BINDS);
	const PoolIntArray ids = lib->get_item_list();
	for (int i = 0; i < ids.size(); i++) {
		FUZZ_CHECK(ids[i] >= 0);
		FUZZ_CHECK(i == 0 || ids[i - 1] < ids[i]);
	}

	const Ref<Resource> all[] = { mm, lib, skin };
	for (const Ref<Resource> &r : all) {
		read_all(r);
		FUZZ_CHECK(ResourceSaver::save(save_path.c_str(), r) == OK);
	}
	queue->flush();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_scene::setup();
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);
	ClassDB::register_virtual_class<VisualServer>();
	ClassDB::register_virtual_class<Mesh>();
	ClassDB::register_class<ArrayMesh>();
	ClassDB::register_virtual_class<Shape>();
	ClassDB::register_class<BoxShape>();
	ClassDB::register_virtual_class<Texture>();
	ClassDB::register_class<ImageTexture>();
	ClassDB::register_class<NavigationMesh>();
	ClassDB::register_class<MultiMesh>();
	ClassDB::register_class<MeshLibrary>();
	ClassDB::register_class<Skin>();
	queue = new_object<MessageQueue>();
	RasterizerDummy::make_current();
	server = new_object<VisualServerRaster>();
	server->init();
	text_saver.create_new();
	ResourceFormatSaverText::singleton = text_saver.ptr();
	ResourceSaver::add_resource_format_saver(text_saver, true);
	save_path = "/tmp/fuzz_mesh_resources_" + std::to_string(getpid()) + ".tres";
	atexit(release_all);
	// The defaults of every class a save may write, probed once and kept.
	for (const char *cls : { "MultiMesh", "MeshLibrary", "Skin", "ArrayMesh", "BoxShape", "ImageTexture", "NavigationMesh" }) {
		ClassDB::get_property_default_value(cls, "script");
	}
	// Names, class records, handle tables and defaults made on first use stay for the run:
	// every kind of step runs before any input's blocks are counted.
	for (uint8_t op = 0; op < 9; op++) {
		for (uint8_t kind = 0; kind < 14; kind++) {
			const uint8_t warm[] = { 0, 1, 3, 3, 0, 3, 1, 1, 3, op, kind, 2, kind, 1, 2, 3, kind, 4, 5, 6, op, 2, kind, 1 };
			run_input(warm, sizeof(warm));
		}
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	run_input(p_data, p_size);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
