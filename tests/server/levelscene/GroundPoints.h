// Points on the ground plane for the scene tests.
#ifndef THQ_TESTS_SERVER_LEVELSCENE_GROUNDPOINTS_H
#define THQ_TESTS_SERVER_LEVELSCENE_GROUNDPOINTS_H

#include <glm/vec3.hpp>

inline glm::vec3 xz(float x, float z) { return glm::vec3(x, 0.0f, z); }

#endif
