/*
 * Brings the core up in stages and takes it down again, keeping the resolver and three format
 * plug-ins in file statics between the calls. register_core_types lays the foundations first
 * (pools, interned names, constants, built-in type methods), then adds the plug-ins, the classes
 * and the objects that stand on them. register_core_singletons comes after it, because it
 * publishes objects made there under their Engine names. unregister_core_types drops the live
 * objects first and the tables they rely on afterwards.
 */
#include "core/register_core_types.h"

#include "core/bind/core_bind.h"
#include "core/class_db.h"
#include "core/compressed_translation.h"
#include "core/core_string_names.h"
#include "core/crypto/aes_context.h"
#include "core/crypto/crypto.h"
#include "core/engine.h"
#include "core/func_ref.h"
#include "core/global_constants.h"
#include "core/image.h"
#include "core/input_map.h"
#include "core/io/config_file.h"
#include "core/io/dtls_server.h"
#include "core/io/http_client.h"
#include "core/io/image_loader.h"
#include "core/io/ip.h"
#include "core/io/multiplayer_api.h"
#include "core/io/networked_multiplayer_peer.h"
#include "core/io/packet_peer_dtls.h"
#include "core/io/packet_peer_udp.h"
#include "core/io/pck_packer.h"
#include "core/io/resource_format_binary.h"
#include "core/io/resource_importer.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/io/stream_peer_ssl.h"
#include "core/io/stream_peer_tcp.h"
#include "core/io/translation_loader_po.h"
#include "core/io/xml_parser.h"
#include "core/math/a_star.h"
#include "core/math/expression.h"
#include "core/math/random_number_generator.h"
#include "core/math/triangle_mesh.h"
#include "core/object.h"
#include "core/os/input.h"
#include "core/os/input_event.h"
#include "core/os/main_loop.h"
#include "core/packed_data_container.h"
#include "core/pool_vector.h"
#include "core/project_settings.h"
#include "core/reference.h"
#include "core/resource.h"
#include "core/script_language.h"
#include "core/string_name.h"
#include "core/translation.h"
#include "core/undo_redo.h"
#include "core/variant_call.h"

// The core classes in registration order. Classes of other subsystems join this table
// in their rows as they come into the tree.
static void register_core_classes() {
	ClassDB::register_class<Object>();
	ClassDB::register_virtual_class<Script>();
	ClassDB::register_class<Reference>();
	ClassDB::register_class<WeakRef>();
	ClassDB::register_class<Resource>();
	ClassDB::register_class<Image>();
	ClassDB::register_class<FuncRef>();
	ClassDB::register_class<RandomNumberGenerator>();
	ClassDB::register_class<AStar>();
	ClassDB::register_class<AStar2D>();
	ClassDB::register_class<Expression>();
	ClassDB::register_class<TriangleMesh>();
	register_input_event_classes();
	ClassDB::register_class<MainLoop>();
	ClassDB::register_class<Translation>();
	ClassDB::register_class<PHashTranslation>();
	ClassDB::register_class<UndoRedo>();
	ClassDB::register_class<ConfigFile>();
	ClassDB::register_class<XMLParser>();
	ClassDB::register_virtual_class<ResourceInteractiveLoader>();
	ClassDB::register_class<ResourceFormatLoader>();
	ClassDB::register_class<ResourceFormatSaver>();
	ClassDB::register_class<_File>();
	ClassDB::register_class<_Directory>();
	ClassDB::register_class<_Thread>();
	ClassDB::register_class<_Mutex>();
	ClassDB::register_class<_Semaphore>();
	ClassDB::register_class<PackedDataContainer>();
	ClassDB::register_virtual_class<PackedDataContainerRef>();
	ClassDB::register_class<JSONParseResult>();
	ClassDB::register_virtual_class<ResourceImporter>();
	ClassDB::register_virtual_class<IP>();
	ClassDB::register_virtual_class<StreamPeer>();
	ClassDB::register_class<StreamPeerBuffer>();
	ClassDB::register_class<StreamPeerTCP>();
	ClassDB::register_class<TCP_Server>();
	ClassDB::register_virtual_class<PacketPeer>();
	ClassDB::register_virtual_class<NetworkedMultiplayerPeer>();
	ClassDB::register_class<MultiplayerAPI>();
	ClassDB::register_class<PacketPeerStream>();
	ClassDB::register_class<PacketPeerUDP>();
	ClassDB::register_class<UDPServer>();
	ClassDB::register_custom_instance_class<X509Certificate>();
	ClassDB::register_custom_instance_class<CryptoKey>();
	ClassDB::register_custom_instance_class<HMACContext>();
	ClassDB::register_custom_instance_class<Crypto>();
	ClassDB::register_class<HashingContext>();
	ClassDB::register_class<AESContext>();
	ClassDB::register_custom_instance_class<StreamPeerSSL>();
	ClassDB::register_custom_instance_class<PacketPeerDTLS>();
	ClassDB::register_custom_instance_class<DTLSServer>();
	ClassDB::register_class<HTTPClient>();
	ClassDB::register_class<PCKPacker>();
}

// The resolver singleton made here, destroyed (its thread joined) at cleanup.
static IP *ip = nullptr;

// The built-in format plug-ins, held for the life of the core types.
static Ref<ResourceFormatImporter> resource_format_importer;
static Ref<ResourceFormatSaverCrypto> resource_format_saver_crypto;
static Ref<ResourceFormatLoaderCrypto> resource_format_loader_crypto;

// Each plug-in is made once and appended to its table, in table order.
static void register_core_plugins() {
	// First in the loader table.
	if (TranslationLoaderPO::singleton.is_null()) {
		// The handle is filled before it is handed over, so the loader table receives a real
		// object. A second call finds the handle set and adds nothing, which keeps the table free
		// of duplicates.
		TranslationLoaderPO::singleton.create_new();
		ResourceLoader::add_resource_format_loader(TranslationLoaderPO::singleton);
	}
	// Savers and loaders go into separate tables, so only the order within each kind counts. From
	// an empty start the loaders end up as PO, binary, importer, image, crypto, and the savers as
	// binary, crypto.
	if (ResourceFormatSaverBinary::singleton.is_null()) {
		ResourceFormatSaverBinary::singleton.create_new();
		ResourceSaver::add_resource_format_saver(ResourceFormatSaverBinary::singleton);
	}
	if (ResourceFormatLoaderBinary::singleton.is_null()) {
		ResourceFormatLoaderBinary::singleton.create_new();
		ResourceLoader::add_resource_format_loader(ResourceFormatLoaderBinary::singleton);
	}
	// This plug-in and the two crypto ones live in statics of this file instead of a class
	// singleton, so the matching unref has to happen in unregister_core_plugins.
	if (resource_format_importer.is_null()) {
		resource_format_importer.create_new();
		ResourceLoader::add_resource_format_loader(resource_format_importer);
	}
	if (ResourceFormatLoaderImage::singleton.is_null()) {
		ResourceFormatLoaderImage::singleton.create_new();
		ResourceLoader::add_resource_format_loader(ResourceFormatLoaderImage::singleton);
	}
	if (resource_format_saver_crypto.is_null()) {
		resource_format_saver_crypto.create_new();
		ResourceSaver::add_resource_format_saver(resource_format_saver_crypto);
	}
	if (resource_format_loader_crypto.is_null()) {
		resource_format_loader_crypto.create_new();
		ResourceLoader::add_resource_format_loader(resource_format_loader_crypto);
	}
}

// Undoes register_core_plugins in exact reverse, from the crypto loader back to the PO loader. In
// each block the removal needs the handle to name the table entry, so unref must come second. The
// null handle left behind makes a repeated call do nothing and lets a later registration start
// afresh. Without the unref these static handles would last until static destruction, after the
// core tables are gone.
static void unregister_core_plugins() {
	if (resource_format_loader_crypto.is_valid()) {
		ResourceLoader::remove_resource_format_loader(resource_format_loader_crypto);
		resource_format_loader_crypto.unref();
	}
	if (resource_format_saver_crypto.is_valid()) {
		ResourceSaver::remove_resource_format_saver(resource_format_saver_crypto);
		resource_format_saver_crypto.unref();
	}
	if (ResourceFormatLoaderImage::singleton.is_valid()) {
		ResourceLoader::remove_resource_format_loader(ResourceFormatLoaderImage::singleton);
		ResourceFormatLoaderImage::singleton.unref();
	}
	if (resource_format_importer.is_valid()) {
		ResourceLoader::remove_resource_format_loader(resource_format_importer);
		resource_format_importer.unref();
	}
	if (ResourceFormatLoaderBinary::singleton.is_valid()) {
		ResourceLoader::remove_resource_format_loader(ResourceFormatLoaderBinary::singleton);
		ResourceFormatLoaderBinary::singleton.unref();
	}
	if (ResourceFormatSaverBinary::singleton.is_valid()) {
		ResourceSaver::remove_resource_format_saver(ResourceFormatSaverBinary::singleton);
		ResourceFormatSaverBinary::singleton.unref();
	}
	if (TranslationLoaderPO::singleton.is_valid()) {
		ResourceLoader::remove_resource_format_loader(TranslationLoaderPO::singleton);
		TranslationLoaderPO::singleton.unref();
	}
}

void register_core_types() {
	// First up and last down: the matching cleanup is the final step of unregister_core_types.
	PoolAllocationTable::create();
	// Reports and keeps the table when it is already set up.
	StringName::setup();
	register_global_constants();
	// Before any loader or class: their registration may already build values by type.
	register_variant_methods();
	// Needs StringName::setup to have run, since the table holds interned names such as the one
	// Resource::emit_changed sends. An existing table is kept.
	if (!CoreNameTable::get_singleton()) {
		CoreNameTable::create();
	}
	register_core_plugins();
	register_core_classes();
	// The platform's resolver, when the platform installed one.
	if (!ip && !IP::get_singleton() && IP::get_create_func()) {
		// Reached only if no resolver was made here, none exists from elsewhere and a create
		// function is set. Otherwise ip is left as it was, and cleanup will not free a resolver
		// that someone else made.
		ip = IP::create();
	}
	// These objects are only created at this point; they get their Engine names later, through
	// publish_core_bind_singletons.
	create_core_bind_singletons();
}

// Registers the singleton classes first, then publishes the instances. ProjectSettings,
// TranslationServer, Input and InputMap are not created here: their pointers are read during this
// call, so they must exist by then.
void register_core_singletons() {
	// The singleton classes and their Engine names join as those classes come in.
	ClassDB::register_class<ProjectSettings>();
	register_core_bind_singleton_classes();
	ClassDB::register_class<TranslationServer>();
	ClassDB::register_virtual_class<Input>();
	ClassDB::register_class<InputMap>();
	ClassDB::register_class<_JSON>();

	// Without an engine the classes above stay registered, but no singleton gets a name.
	Engine *engine = Engine::get_singleton();
	if (!engine) {
		return;
	}
	engine->add_singleton(Engine::Singleton(StringName("ProjectSettings"), ProjectSettings::get_singleton()));
	// Asks the class and not the local ip, so a resolver made elsewhere is published too. When
	// there is none, the name "IP" is simply not added.
	if (IP::get_singleton()) {
		engine->add_singleton(Engine::Singleton(StringName("IP"), IP::get_singleton()));
	}
	publish_core_bind_singletons();
	engine->add_singleton(Engine::Singleton(StringName("TranslationServer"), TranslationServer::get_singleton()));
	engine->add_singleton(Engine::Singleton(StringName("Input"), Input::get_singleton()));
	engine->add_singleton(Engine::Singleton(StringName("InputMap"), InputMap::get_singleton()));
	if (_JSON::get_singleton()) {
		engine->add_singleton(Engine::Singleton(StringName("JSON"), _JSON::get_singleton()));
	}
}

// The order matters: objects go while the class registry, the names and the pools they may use
// still stand, and each of those tables goes after its users.
void unregister_core_types() {
	delete_core_bind_singletons();
	// Null when this file made no resolver. Resetting the pointer keeps a repeated cleanup from
	// freeing the object twice.
	if (ip) {
		free_object(ip);
		ip = nullptr;
	}
	// Must precede ObjectDB::cleanup, so that the handles held here no longer keep plug-ins alive
	// when the object database closes.
	unregister_core_plugins();
	// The class registry goes down in two steps: its defaults before the object database closes,
	// the registry itself only afterwards.
	ClassDB::cleanup_defaults();
	ObjectDB::cleanup();
	unregister_global_constants();
	unregister_variant_methods();
	ClassDB::cleanup();
	// Releases the shared interned names while the name table they belong to still exists.
	CoreNameTable::release();
	// Names still held elsewhere stay valid: the table detaches their records and their
	// last holder frees them.
	StringName::cleanup();
	PoolAllocationTable::cleanup();
}
