/*
 * Keeps the textures, meshes and lightmap captures that the engine reads back. Each call turns its
 * RID into an object through the matching owner and reports an error or gives a neutral answer
 * when there is none. Texture writes usually just note what the image will hold, and texture_image
 * builds it on the first read, under the lock shared by the writers. Mesh changes are stored and
 * then announced to the dependent instances, which base_add_dependent put on the list. free
 * detaches those instances before the object goes, and the destructor releases whatever is left.
 */
#include "drivers/dummy/rasterizer_storage_dummy.h"

#include "core/error_macros.h"
#include "core/os/memory.h"

// ---- Textures

RID RasterizerStorageDummy::texture_create() {
	// The texture starts with no image and nothing pending, so texture_get_data answers a null
	// reference until an allocation or a set succeeds.
	DummyTexture *texture = new_object<DummyTexture>();
	return texture_owner.make_rid(texture);
}

namespace {

// Whether Image::create would take these sides, format and byte count (-1: a cleared
// image) without a report; only then can the image be made later instead of now.
bool image_is_creatable(int p_width, int p_height, Image::Format p_format, int64_t p_bytes) {
	// The sides are tested before the size is computed, so the size calculation sees only
	// positive, bounded sides and a known format.
	if (p_width <= 0 || p_height <= 0 || p_width > Image::MAX_WIDTH || p_height > Image::MAX_HEIGHT ||
			p_format < 0 || p_format >= Image::FORMAT_MAX) {
		return false;
	}
	int level_count = 0;
	// The size is that of the base level alone, in 64 bits so that large sides cannot wrap before
	// the comparison. A 4 by 4 FORMAT_L8 image needs 16 bytes: 16 or -1 passes, while 21 bytes (16
	// + 4 + 1, with mipmaps) is refused.
	const int64_t size = Image::data_size_with_mipmaps_64(p_width, p_height, p_format, level_count, 0);
	return size <= INT32_MAX && (p_bytes < 0 || p_bytes == size);
}

} // namespace

// Turns the pending note into an image once, then returns that same Image object on each later
// call. Callers share it with the texture and do not get a copy.
Ref<Image> RasterizerStorageDummy::texture_image(const DummyTexture *p_texture) const {
	// Two threads may read a texture for the first time together; under the lock one makes the
	// image and the other finds it made.
	MutexLock lock(texture_image_lock);
	if (p_texture->pending != DummyTexture::PENDING_NONE) {
		Ref<Image> image;
		image.create_new();
		if (p_texture->pending == DummyTexture::PENDING_DATA) {
			// The writer has already checked sides, format and byte count with image_is_creatable,
			// so the creation is expected to succeed here, far from the call that supplied the
			// bytes.
			image->create(p_texture->width, p_texture->height, false, p_texture->format, p_texture->pending_data);
		} else {
			image->create(p_texture->width, p_texture->height, false, p_texture->format);
		}
		p_texture->image = image;
		p_texture->pending = DummyTexture::PENDING_NONE;
		// Drops the texture's own hold on the bytes, which now belong to the image.
		p_texture->pending_data = PoolVector<uint8_t>();
	}
	return p_texture->image;
}

void RasterizerStorageDummy::texture_allocate(RID p_texture, int p_width, int p_height, int p_depth, Image::Format p_format, VS::TextureType p_type, uint32_t p_flags) {
	DummyTexture *t = texture_owner.getornull(p_texture);
	ERR_FAIL_COND(!t);
	(void)p_depth;
	(void)p_type;
	MutexLock lock(texture_image_lock);
	// Recorded before the sides are judged, so a refused allocation still changes size, flags and
	// format. texture_set_data_partial therefore checks against the real image too.
	t->width = p_width;
	t->height = p_height;
	t->flags = p_flags;
	t->format = p_format;
	// Bytes from an earlier texture_set_data must not survive, since the allocation replaces the
	// contents.
	t->pending_data = PoolVector<uint8_t>();
	if (image_is_creatable(p_width, p_height, p_format, -1)) {
		// Lets go of the old image without altering it, so a caller who got it from
		// texture_get_data keeps the old pixels.
		t->image.unref();
		t->pending = DummyTexture::PENDING_CLEARED;
		return;
	}
	// Sides the image refuses: made now, so that the report comes with the call.
	t->pending = DummyTexture::PENDING_NONE;
	Ref<Image> image;
	image.create_new();
	// The result is stored whatever came of the creation; an empty image makes later partial
	// writes fail their check.
	image->create(p_width, p_height, false, p_format);
	t->image = image;
}

// Replaces the whole content and takes size and format from the image, whatever was allocated
// before. The flags stay. The layer is ignored, so the last image set is the one kept.
void RasterizerStorageDummy::texture_set_data(RID p_texture, const Ref<Image> &p_image, int p_layer) {
	DummyTexture *t = texture_owner.getornull(p_texture);
	ERR_FAIL_COND(!t);
	ERR_FAIL_COND(p_image.is_null());
	(void)p_layer;
	// Fetched once, so that the bytes whose count is checked are the same ones that are kept.
	const PoolVector<uint8_t> data = p_image->get_data();
	MutexLock lock(texture_image_lock);
	if (image_is_creatable(p_image->get_width(), p_image->get_height(), p_image->get_format(), data.size())) {
		t->width = p_image->get_width();
		t->height = p_image->get_height();
		t->format = p_image->get_format();
		// Null until the next read, when texture_image makes a new object; images handed out
		// earlier are not touched.
		t->image.unref();
		t->pending = DummyTexture::PENDING_DATA;
		t->pending_data = data;
		return;
	}
	// Bytes the image creation refuses (an image carrying mipmaps, say) are reported and
	// leave the texture's size, format and image as they were.
	Ref<Image> image;
	image.create_new();
	image->create(p_image->get_width(), p_image->get_height(), false, p_image->get_format(), data);
	// An empty result is how a refused creation shows. Returning before the fields below are
	// written is what leaves the texture unchanged.
	if (image->is_empty()) {
		return;
	}
	t->width = p_image->get_width();
	t->height = p_image->get_height();
	t->format = p_image->get_format();
	t->pending = DummyTexture::PENDING_NONE;
	t->pending_data = PoolVector<uint8_t>();
	t->image = image;
}

// Copies a rectangle of p_image into the stored image at the same scale. Unlike texture_set_data
// it changes the existing Image object, and every check comes before the first byte is written, so
// a refused call leaves the pixels as they were.
void RasterizerStorageDummy::texture_set_data_partial(RID p_texture, const Ref<Image> &p_image, int src_x, int src_y, int src_w, int src_h, int dst_x, int dst_y, int p_dst_mip, int p_layer) {
	DummyTexture *t = texture_owner.getornull(p_texture);
	ERR_FAIL_COND(!t);
	MutexLock lock(texture_image_lock);
	ERR_FAIL_COND(p_image.is_null());
	// Rows are copied byte for byte with no conversion, so both sides must have the same format.
	ERR_FAIL_COND(t->format != p_image->get_format());
	ERR_FAIL_COND(src_w <= 0 || src_h <= 0);
	ERR_FAIL_COND(src_x < 0 || src_y < 0 || src_x + src_w > p_image->get_width() || src_y + src_h > p_image->get_height());
	// Tested on the recorded size first, so a rectangle that does not fit fails without making a
	// pending image.
	ERR_FAIL_COND(dst_x < 0 || dst_y < 0 || dst_x + src_w > t->width || dst_y + src_h > t->height);
	(void)p_dst_mip;
	(void)p_layer;
	// Called for its effect: t->image is null while something is pending. The lock is already held
	// here and texture_image takes it again, so it has to be a lock that its holder may take
	// twice.
	texture_image(t);
	// Null for a texture never allocated or set, empty after an allocation the image refused.
	ERR_FAIL_COND(t->image.is_null() || t->image->is_empty());
	// Compressed formats store blocks and not single pixels, so the byte offsets below would have
	// no meaning for them.
	ERR_FAIL_COND(p_image->is_compressed());
	ERR_FAIL_COND(t->image->get_format() != p_image->get_format());
	// Repeats the bounds test on the image itself, because the recorded sides may belong to a
	// refused allocation.
	ERR_FAIL_COND(dst_x + src_w > t->image->get_width() || dst_y + src_h > t->image->get_height());

	// A copy of rows of whole pixels; the stored image's buffer may be shared with the
	// image a caller got back, which then sees the change, as it would on a real back end.
	const int pixel_size = Image::bytes_per_pixel(p_image->get_format());
	// Bytes from one row to the next. An RGB8 image 8 pixels wide has 3 bytes per pixel and a
	// pitch of 24.
	const int src_pitch = p_image->get_width() * pixel_size;
	const int dst_pitch = t->image->get_width() * pixel_size;
	PoolVector<uint8_t> src_data = p_image->get_data();
	PoolVector<uint8_t> dst_data = t->image->get_data();
	{
		// The accessors live only in this block, so both are released before dst_data is passed to
		// create below.
		PoolVector<uint8_t>::Read r = src_data.read();
		PoolVector<uint8_t>::Write w = dst_data.write();
		// Without a writable buffer there is nothing to copy into, and the image stays as it is.
		ERR_FAIL_COND(!w.ptr());
		for (int y = 0; y < src_h; y++) {
			// The widening to size_t comes before each multiplication, so offsets in large images
			// do not overflow int. With a pitch of 24 and 3 bytes per pixel, src_x = 2 and src_y =
			// 1 start the first row at 24 + 6 = 30, and src_w = 4 copies 12 bytes.
			memcpy(w.ptr() + size_t(dst_y + y) * dst_pitch + size_t(dst_x) * pixel_size,
					r.ptr() + size_t(src_y + y) * src_pitch + size_t(src_x) * pixel_size, size_t(src_w) * pixel_size);
		}
	}
	// Gives the written bytes back to the image, which matters when opening dst_data for writing
	// gave it a buffer of its own. Calling create on the same object keeps references from
	// texture_get_data pointing at the texture's current image.
	t->image->create(t->image->get_width(), t->image->get_height(), false, t->image->get_format(), dst_data);
}

Ref<Image> RasterizerStorageDummy::texture_get_data(RID p_texture, int p_layer) const {
	DummyTexture *t = texture_owner.getornull(p_texture);
	ERR_FAIL_COND_V(!t, Ref<Image>());
	(void)p_layer;
	// This may be the call that builds the image, so a first read costs more than later ones.
	return texture_image(t);
}

void RasterizerStorageDummy::texture_set_flags(RID p_texture, uint32_t p_flags) {
	DummyTexture *t = texture_owner.getornull(p_texture);
	ERR_FAIL_COND(!t);
	t->flags = p_flags;
}

uint32_t RasterizerStorageDummy::texture_get_flags(RID p_texture) const {
	DummyTexture *t = texture_owner.getornull(p_texture);
	ERR_FAIL_COND_V(!t, 0);
	return t->flags;
}

Image::Format RasterizerStorageDummy::texture_get_format(RID p_texture) const {
	DummyTexture *t = texture_owner.getornull(p_texture);
	// RGB8 is only the answer for a bad handle; a texture not yet given a format answers L8.
	ERR_FAIL_COND_V(!t, Image::FORMAT_RGB8);
	return t->format;
}

void RasterizerStorageDummy::texture_set_path(RID p_texture, const String &p_path) {
	DummyTexture *t = texture_owner.getornull(p_texture);
	ERR_FAIL_COND(!t);
	t->path = p_path;
}

String RasterizerStorageDummy::texture_get_path(RID p_texture) const {
	DummyTexture *t = texture_owner.getornull(p_texture);
	ERR_FAIL_COND_V(!t, String());
	return t->path;
}

// ---- Meshes

RID RasterizerStorageDummy::mesh_create() {
	DummyMesh *mesh = new_object<DummyMesh>();
	return mesh_owner.make_rid(mesh);
}

// Checks the buffers against each other, then appends one surface. Nothing is stored or announced
// until every check has passed, so a refused surface leaves the mesh as it was.
void RasterizerStorageDummy::mesh_add_surface(RID p_mesh, uint32_t p_format, VS::PrimitiveType p_primitive, const PoolByteArray &p_array, int p_array_len, const PoolByteArray &p_index_array, int p_index_array_len, const AABB &p_aabb, const Vector<PoolVector<uint8_t>> &p_blend_shapes, const Vector<AABB> &p_bone_aabbs) {
	DummyMesh *m = mesh_owner.getornull(p_mesh);
	ERR_FAIL_COND(!m);
	// The bytes are kept as given and unpacked later by their format word, so they must
	// be exactly what the word, the counts and the index size say: surfaces also come from
	// resource files.
	ERR_FAIL_COND(p_array_len < 0);
	// 64 bits keep the product exact: a stride of 32 with 100,000,000 vertices gives 3,200,000,000
	// bytes, more than an int holds. An empty array with zero vertices passes, as both sides are
	// 0.
	const int64_t vertex_bytes = int64_t(VisualServer::get_surface_stride(p_format)) * p_array_len;
	ERR_FAIL_COND_MSG(p_array.size() != vertex_bytes, "The vertex buffer does not match the format's stride and the vertex count.");
	if (p_format & VS::ARRAY_FORMAT_INDEX) {
		ERR_FAIL_COND(p_index_array_len < 0);
		// The width of an index follows from the vertex count, not from the index count. Six
		// indices of 2 bytes need exactly 12 bytes.
		const int64_t index_bytes = int64_t(VisualServer::get_surface_index_size(p_array_len)) * p_index_array_len;
		ERR_FAIL_COND_MSG(p_index_array.size() != index_bytes, "The index buffer does not match the index count and index size.");
	}
	for (int i = 0; i < p_blend_shapes.size(); i++) {
		// Each blend shape is a full vertex buffer in the surface's own format, so it must be as
		// long as the base array.
		ERR_FAIL_COND_MSG(p_blend_shapes[i].size() != vertex_bytes, "A blend shape buffer does not match the format's stride and the vertex count.");
	}
	DummyMesh::Surface s;
	s.format = p_format;
	s.primitive = p_primitive;
	s.array = p_array;
	s.vertex_count = p_array_len;
	s.index_array = p_index_array;
	s.index_count = p_index_array_len;
	s.aabb = p_aabb;
	s.blend_shapes = p_blend_shapes;
	s.bone_aabbs = p_bone_aabbs;
	m->surfaces.push_back(s);
	// Comes after the push, so an instance that reads the mesh when told already sees the new
	// surface.
	tell_base_changed(m);
}

void RasterizerStorageDummy::mesh_set_blend_shape_count(RID p_mesh, int p_amount) {
	DummyMesh *m = mesh_owner.getornull(p_mesh);
	ERR_FAIL_COND(!m);
	m->blend_shape_count = p_amount;
	tell_base_changed(m);
}

int RasterizerStorageDummy::mesh_get_blend_shape_count(RID p_mesh) const {
	DummyMesh *m = mesh_owner.getornull(p_mesh);
	ERR_FAIL_COND_V(!m, 0);
	return m->blend_shape_count;
}

void RasterizerStorageDummy::mesh_set_blend_shape_mode(RID p_mesh, VS::BlendShapeMode p_mode) {
	DummyMesh *m = mesh_owner.getornull(p_mesh);
	ERR_FAIL_COND(!m);
	// Unlike a change of the count, a change of mode is not announced to the instances.
	m->blend_shape_mode = p_mode;
}

VS::BlendShapeMode RasterizerStorageDummy::mesh_get_blend_shape_mode(RID p_mesh) const {
	DummyMesh *m = mesh_owner.getornull(p_mesh);
	// The same value a new mesh starts with.
	ERR_FAIL_COND_V(!m, VisualServer::BLEND_SHAPE_MODE_NORMALIZED);
	return m->blend_shape_mode;
}

// The surface of a query; a surface index out of range is reported as an index error and
// answers as a missing mesh does, so a script's bad index never stops the process.
#define SURFACE_OR_FAIL(m_retval)                                     \
	DummyMesh *m = mesh_owner.getornull(p_mesh);                      \
	ERR_FAIL_COND_V(!m, m_retval);                                    \
	const int p_index = p_surface;                                    \
	/* Reported as the surface vector reports its own bad indices. */ \
	const auto size = [m]() { return m->surfaces.size(); };           \
	ERR_FAIL_INDEX_V(p_index, size(), m_retval);                      \
	const DummyMesh::Surface &surface = m->surfaces[p_index]

// Zero means either a surface without vertices or a bad handle or index; only the reported error
// tells them apart.
int RasterizerStorageDummy::mesh_surface_get_array_len(RID p_mesh, int p_surface) const {
	SURFACE_OR_FAIL(0);
	return surface.vertex_count;
}

int RasterizerStorageDummy::mesh_surface_get_array_index_len(RID p_mesh, int p_surface) const {
	SURFACE_OR_FAIL(0);
	return surface.index_count;
}

// The bytes come back in the packed layout they were given in, so a reader needs
// mesh_surface_get_format and the vertex count to unpack them.
PoolByteArray RasterizerStorageDummy::mesh_surface_get_array(RID p_mesh, int p_surface) const {
	SURFACE_OR_FAIL(PoolVector<uint8_t>());
	return surface.array;
}

PoolByteArray RasterizerStorageDummy::mesh_surface_get_index_array(RID p_mesh, int p_surface) const {
	SURFACE_OR_FAIL(PoolVector<uint8_t>());
	return surface.index_array;
}

uint32_t RasterizerStorageDummy::mesh_surface_get_format(RID p_mesh, int p_surface) const {
	SURFACE_OR_FAIL(0);
	return surface.format;
}

VS::PrimitiveType RasterizerStorageDummy::mesh_surface_get_primitive_type(RID p_mesh, int p_surface) const {
	SURFACE_OR_FAIL(VisualServer::PRIMITIVE_POINTS);
	return surface.primitive;
}

AABB RasterizerStorageDummy::mesh_surface_get_aabb(RID p_mesh, int p_surface) const {
	SURFACE_OR_FAIL(AABB());
	return surface.aabb;
}

Vector<PoolVector<uint8_t>> RasterizerStorageDummy::mesh_surface_get_blend_shapes(RID p_mesh, int p_surface) const {
	SURFACE_OR_FAIL(Vector<PoolVector<uint8_t>>());
	return surface.blend_shapes;
}

Vector<AABB> RasterizerStorageDummy::mesh_surface_get_skeleton_aabb(RID p_mesh, int p_surface) const {
	SURFACE_OR_FAIL(Vector<AABB>());
	return surface.bone_aabbs;
}

#undef SURFACE_OR_FAIL

void RasterizerStorageDummy::mesh_remove_surface(RID p_mesh, int p_index) {
	DummyMesh *m = mesh_owner.getornull(p_mesh);
	ERR_FAIL_COND(!m);
	ERR_FAIL_COND(p_index >= m->surfaces.size());
	// A surface's number is its position in this vector, so a number remembered from before the
	// removal may name another surface or none.
	m->surfaces.remove(p_index);
	tell_base_changed(m);
}

void RasterizerStorageDummy::mesh_clear(RID p_mesh) {
	DummyMesh *m = mesh_owner.getornull(p_mesh);
	ERR_FAIL_COND(!m);
	m->surfaces.clear();
	// The instances stay on the mesh and are told that it is now empty.
	tell_base_changed(m);
}

int RasterizerStorageDummy::mesh_get_surface_count(RID p_mesh) const {
	DummyMesh *m = mesh_owner.getornull(p_mesh);
	ERR_FAIL_COND_V(!m, 0);
	return m->surfaces.size();
}

// ---- Lightmap captures

RID RasterizerStorageDummy::lightmap_capture_create() {
	LightmapCapture *capture = new_object<LightmapCapture>();
	return lightmap_capture_owner.make_rid(capture);
}

// Both paths answer an empty array; the lookup serves to report a bad handle.
PoolByteArray RasterizerStorageDummy::lightmap_capture_get_octree(RID p_capture) const {
	const LightmapCapture *capture = lightmap_capture_owner.getornull(p_capture);
	ERR_FAIL_COND_V(!capture, PoolVector<uint8_t>());
	return PoolVector<uint8_t>();
}

const PoolVector<RasterizerStorage::LightmapCaptureOctree> *RasterizerStorageDummy::lightmap_capture_get_octree_ptr(RID p_capture) const {
	const LightmapCapture *capture = lightmap_capture_owner.getornull(p_capture);
	ERR_FAIL_COND_V(!capture, nullptr);
	// Points into the capture itself, so it is valid only until that capture is freed.
	return &capture->octree;
}

// ---- General

VS::InstanceKind RasterizerStorageDummy::get_base_type(RID p_rid) const {
	if (mesh_owner.owns(p_rid)) {
		return VS::INSTANCE_MESH;
	}
	if (lightmap_capture_owner.owns(p_rid)) {
		return VS::INSTANCE_LIGHTMAP_CAPTURE;
	}
	// Also the answer for textures, render targets and the empty handle, none of which an instance
	// can stand on here.
	return VS::INSTANCE_NONE;
}

// An RID does not say what it names, so each owner of a base kind is asked in turn; null means
// neither has it. A new kind of base has to be added here as well as in get_base_type, free and
// the destructor.
RasterizerStorageDummy::DummyBase *RasterizerStorageDummy::base_of(RID p_base) const {
	if (DummyMesh *mesh = mesh_owner.getornull(p_base)) {
		return mesh;
	}
	return lightmap_capture_owner.getornull(p_base);
}

void RasterizerStorageDummy::base_add_dependent(RID p_base, RasterizerScene::InstanceBase *p_instance) {
	DummyBase *base = base_of(p_base);
	// An instance is listed once however often it is added, so a single removal takes it off
	// completely. A handle that is no base is passed over without an error.
	if (base && p_instance && base->dependents.find(p_instance) < 0) {
		base->dependents.push_back(p_instance);
	}
}

void RasterizerStorageDummy::base_remove_dependent(RID p_base, RasterizerScene::InstanceBase *p_instance) {
	DummyBase *base = base_of(p_base);
	if (base) {
		base->dependents.erase(p_instance);
	}
}

void RasterizerStorageDummy::tell_base_changed(DummyBase *p_base) {
	// A copy: an instance told may leave the base or stand on it again.
	const Vector<RasterizerScene::InstanceBase *> dependents = p_base->dependents;
	for (int i = 0; i < dependents.size(); i++) {
		// Looked up in the live list before each call, because an earlier callback may have taken
		// this instance off and its pointer may no longer be good. With A and B listed, if A's
		// callback removes B, B is skipped.
		if (p_base->dependents.find(dependents[i]) >= 0) {
			dependents[i]->base_changed(true, true);
		}
	}
}

void RasterizerStorageDummy::remove_dependents(DummyBase *p_base) {
	// The list is read afresh on each turn, since base_removed may itself change it. The erase
	// below makes the list shorter even when the instance did not take itself off, so the loop
	// ends.
	while (!p_base->dependents.empty()) {
		RasterizerScene::InstanceBase *instance = p_base->dependents[p_base->dependents.size() - 1];
		instance->base_removed();
		// An instance that stays on the base after being told is let go all the same, so
		// that none keeps a handle to the freed base.
		p_base->dependents.erase(instance);
	}
}

RID RasterizerStorageDummy::render_target_create() {
	return render_target_owner.make_rid(new_object<RenderTarget>());
}

// Asks each owner in turn and releases the object that the handle names. In each branch the handle
// is retired before its object is destroyed, so no lookup can find a destroyed object.
bool RasterizerStorageDummy::free(RID p_rid) {
	if (RenderTarget *rt = render_target_owner.getornull(p_rid)) {
		render_target_owner.free(p_rid);
		free_object(rt);
		return true;
	}
	if (DummyTexture *t = texture_owner.getornull(p_rid)) {
		texture_owner.free(p_rid);
		// An image obtained through texture_get_data outlives the texture, because the caller
		// holds a reference of its own.
		free_object(t);
		return true;
	}
	if (DummyMesh *m = mesh_owner.getornull(p_rid)) {
		// Done while the handle still works, so an instance that answers with
		// base_remove_dependent finds its base.
		remove_dependents(m);
		mesh_owner.free(p_rid);
		free_object(m);
		return true;
	}
	if (LightmapCapture *capture = lightmap_capture_owner.getornull(p_rid)) {
		remove_dependents(capture);
		lightmap_capture_owner.free(p_rid);
		free_object(capture);
		return true;
	}
	// The handle is not one of this storage's, which lets the caller offer it elsewhere.
	return false;
}

RasterizerStorageDummy::~RasterizerStorageDummy() {
	// A game need not free its handles: what is still alive goes with the storage.
	texture_owner.free_all([](DummyTexture *p_texture) { free_object(p_texture); });
	// Instances still listed on a mesh or capture are not told here, unlike in free.
	mesh_owner.free_all([](DummyMesh *p_mesh) { free_object(p_mesh); });
	lightmap_capture_owner.free_all([](LightmapCapture *p_capture) { free_object(p_capture); });
	render_target_owner.free_all([](RenderTarget *p_rt) { free_object(p_rt); });
}
