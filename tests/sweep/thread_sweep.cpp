#include "tests/sweep/thread_sweep.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include "core/class_db.h"
#include "core/image.h"
#include "core/os/thread.h"
#include "core/reference.h"
#include "main/main.h"
#include "scene/2d/sprite.h"
#include "scene/3d/area.h"
#include "scene/3d/collision_shape.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/physics_body.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/primitive_meshes.h"
#include "scene/resources/sphere_shape.h"
#include "scene/resources/texture.h"
#include "tests/sweep/sweep_calls.h"

namespace sweep {

namespace {

bool is_swept_class(const StringName &p_class, bool *r_node) {
	if (!ClassDB::can_instance(p_class)) {
		return false;
	}
	*r_node = ClassDB::is_parent_class(p_class, "Node");
	return *r_node || ClassDB::is_parent_class(p_class, "Resource");
}

// What the workers of one class share with the main thread.
struct ClassRun {
	StringName name;
	int workers = 0;
	int objects = 0;
	std::atomic<int> started{ 0 };
	std::atomic<int> finished{ 0 };
	std::atomic<int> not_made{ 0 };
};

// Every stored property set to the value it reads back, the way a loader restores a
// saved object: each setter runs once with a value it must take.
void set_up(Object *p_object) {
	List<PropertyInfo> properties;
	p_object->get_property_list(&properties);
	for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
		if (!(E->get().usage & PROPERTY_USAGE_STORAGE)) {
			continue;
		}
		bool valid = false;
		const Variant value = p_object->get(E->get().name, &valid);
		if (valid) {
			p_object->set(E->get().name, value);
		}
	}
}

void make_and_free(ClassRun &p_run) {
	Object *object = ClassDB::instance(p_run.name);
	if (!object) {
		p_run.not_made++;
		return;
	}
	if (Reference *reference = Object::cast_to<Reference>(object)) {
		Ref<Reference> holder(reference);
		set_up(object);
		return; // the last owner lets it go here, on the worker
	}
	set_up(object);
	if (Node *node = Object::cast_to<Node>(object)) {
		// Two children of the same class under one parent: the second is renamed, which
		// takes a number from the counter every node shares.
		for (int i = 0; i < 2; i++) {
			if (Node *child = Object::cast_to<Node>(ClassDB::instance(p_run.name))) {
				node->add_child(child);
			}
		}
	}
	free_object(object);
}

void worker(void *p_run) {
	ClassRun &run = *static_cast<ClassRun *>(p_run);
	// All workers start together, so that their first objects meet.
	run.started++;
	while (run.started.load() < run.workers) {
		std::this_thread::yield();
	}
	for (int i = 0; i < run.objects; i++) {
		make_and_free(run);
	}
	run.finished++;
}

// The live level of the main thread: each frame adds a sprite with a texture, a mesh, an
// area and a rigid body with their shapes, and frees those of the frame before.
class Level {
	Ref<Image> image;
	Node *previous[4] = {};

	static CollisionShape *shape_of(const Ref<Shape> &p_shape) {
		CollisionShape *shape = new_object<CollisionShape>();
		shape->set_shape(p_shape);
		return shape;
	}

public:
	Level() {
		image.create_new();
		image->create(8, 8, false, Image::FORMAT_RGBA8);
		image->fill(Color(1, 0.5, 0.25, 1));
	}

	void frame() {
		Node *root = SceneTree::get_singleton()->get_root();
		Node *made[4];

		Sprite *sprite = new_object<Sprite>();
		Ref<ImageTexture> texture;
		texture.create_new();
		texture->create_from_image(image);
		sprite->set_texture(texture);
		made[0] = sprite;

		MeshInstance *mesh = new_object<MeshInstance>();
		Ref<CubeMesh> cube;
		cube.create_new();
		mesh->set_mesh(cube);
		made[1] = mesh;

		Area *area = new_object<Area>();
		Ref<SphereShape> sphere;
		sphere.create_new();
		area->add_child(shape_of(sphere));
		made[2] = area;

		RigidBody *body = new_object<RigidBody>();
		Ref<BoxShape> box;
		box.create_new();
		body->add_child(shape_of(box));
		made[3] = body;

		for (Node *node : made) {
			root->add_child(node);
		}
		Main::iteration();
		release();
		for (int i = 0; i < 4; i++) {
			previous[i] = made[i];
		}
	}

	void release() {
		for (Node *&node : previous) {
			if (node) {
				node->get_parent()->remove_child(node);
				free_object(node);
				node = nullptr;
			}
		}
	}

	~Level() { release(); }
};

} // namespace

void list_thread_classes() {
	List<StringName> classes;
	ClassDB::get_class_list(&classes);
	for (const List<StringName>::Element *E = classes.front(); E; E = E->next()) {
		bool node = false;
		if (is_swept_class(E->get(), &node)) {
			printf("%s %s\n", node ? "node" : "resource", String(E->get()).utf8().get_data());
		}
	}
	fflush(stdout);
}

int sweep_threads(const std::vector<String> &p_classes, int p_workers, int p_objects) {
	SceneTree *tree = SceneTree::get_singleton();
	if (!tree || !tree->get_root()) {
		fprintf(stderr, "sweep: no tree\n");
		return 1;
	}
	int code = 0;
	String swept;
	Level level;
	for (const String &name : p_classes) {
		bool node = false;
		if (!is_swept_class(StringName(name), &node)) {
			fprintf(stderr, "sweep: %s is no resource or node class a script can make\n", name.utf8().get_data());
			return 1;
		}
		set_current_call(name, "(threads)", "");
		ClassRun run;
		run.name = StringName(name);
		run.workers = p_workers;
		run.objects = p_objects;
		std::unique_ptr<Thread[]> threads(new Thread[p_workers]);
		for (int i = 0; i < p_workers; i++) {
			threads[i].start(worker, &run);
		}
		// Frames go on while the workers run, and a few after: what the workers left
		// queued for the main thread runs there too.
		int frames = 0;
		while (run.finished.load() < p_workers || frames < 2) {
			level.frame();
			frames++;
		}
		for (int i = 0; i < p_workers; i++) {
			threads[i].wait_to_finish();
		}
		set_current_call(name, "(frames)", "");
		for (int i = 0; i < 2; i++) {
			level.frame();
		}
		if (run.not_made.load()) {
			fprintf(stderr, "sweep: %d objects of %s could not be made\n", run.not_made.load(), name.utf8().get_data());
			code = 1;
		}
		printf("%s: %d objects on each of %d threads, %d frames\n", name.utf8().get_data(), p_objects, p_workers, frames);
		swept += (swept.empty() ? "" : ",") + name;
	}
	set_current_call("(end)", "(frames)", "");
	level.release();
	Main::iteration();
	printf("swept %s\n", swept.utf8().get_data());
	fflush(stdout);
	return code;
}

} // namespace sweep
