#ifndef ZARVO_API_H
#define ZARVO_API_H

// The classes through which projects written for Android reach Java, and projects written
// for the browser reach its script engine. This runtime has neither: the classes and
// singletons exist so that such projects load and run, and every call answers nothing.
void register_java_bridge_classes();
void register_javascript_bridge_classes();

#endif // ZARVO_API_H
