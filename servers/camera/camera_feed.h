#ifndef ZARVO_CAMERA_FEED_H
#define ZARVO_CAMERA_FEED_H

// One live image source: an id, a name, a place on the device, a display transform, an
// active flag and two visual-server textures that the source's images are copied into.
// Without a camera driver, feeds come from scripts that push images themselves.

#include "core/image.h"
#include "core/math/transform_2d.h"
#include "core/reference.h"
#include "core/rid.h"

class CameraFeed : public Reference {
	ZARVO_CLASS(CameraFeed, Reference);

public:
	enum FeedDataType : int32_t {
		FEED_NOIMAGE,
		FEED_RGB,
		FEED_YCBCR,
		FEED_YCBCR_SEP,
	};

	enum FeedPosition : int32_t {
		FEED_UNSPECIFIED,
		FEED_FRONT,
		FEED_BACK,
	};

	// The largest side _allocate_texture accepts.
	static const int MAX_TEXTURE_SIZE = 16384;

private:
	int id;
	int base_width = 0;
	int base_height = 0;
	String name = "???";
	FeedDataType datatype = FEED_RGB;
	FeedPosition position = FEED_UNSPECIFIED;
	// (u, v) to (u, 1 - v): images arrive top row first.
	Transform2D transform = Transform2D(1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f);
	bool active = false;
	RID texture[2];

	void _allocate(int p_index, int p_width, int p_height, Image::Format p_format, uint32_t p_flags);

protected:
	static void register_methods();

public:
	int get_id() const { return id; }
	// For the camera server only: a feed listed under an id another listed feed holds.
	void _reassign_id(int p_id) { id = p_id; }
	String get_name() const { return name; }
	void set_name(const String &p_name) { name = p_name; }
	int get_base_width() const { return base_width; }
	int get_base_height() const { return base_height; }
	FeedPosition get_position() const { return position; }
	void set_position(FeedPosition p_position) { position = p_position; }
	Transform2D get_transform() const { return transform; }
	void set_transform(const Transform2D &p_transform) { transform = p_transform; }
	// The texture of a FeedImage index; none outside 0 and 1.
	RID get_texture(int p_which) const;
	FeedDataType get_datatype() const { return datatype; }

	bool is_active() const { return active; }
	void set_active(bool p_active);

	void set_RGB_img(const Ref<Image> &p_rgb_img);
	void set_YCbCr_img(const Ref<Image> &p_ycbcr_img);
	void set_YCbCr_imgs(const Ref<Image> &p_y_img, const Ref<Image> &p_cbcr_img);
	void allocate_texture(int p_width, int p_height, int p_format, int p_texture_type, int p_data_type);

	// A driver for a real camera switches it on and off here.
	virtual bool start_device() { return true; }
	virtual void stop_device() {}

	CameraFeed();
	~CameraFeed() override;
};

#endif // ZARVO_CAMERA_FEED_H
