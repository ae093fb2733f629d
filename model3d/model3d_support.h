// Whether the 3D view can run: settled once at start-up.
#pragma once

namespace heliodex {

// Sets the default OpenGL surface format the 3D view needs (3.2 core).
// Must run before the application object is created.
void prepare_3d_surface_format();

// Settles VTK_AVAILABLE from whether the 3D plugin is there (a build with
// VTK makes it) and whether an OpenGL 3.2 context can be created. Runs after
// the application object exists and before the first Model3DView is built.
void settle_vtk_available();

// Start-up without waiting for the check: the views built until
// settle_vtk_available runs are built without their 3D part, which
// Model3DView::complete_3d_support adds once the check has run (the check
// loads the OpenGL driver, which takes longer than building the window).
void defer_vtk_check();
// Whether defer_vtk_check was called and settle_vtk_available has not run since.
bool vtk_check_pending();

// The largest texture side of the OpenGL context that settle_vtk_available
// created, or 0 when none was created.
int settled_max_texture_size();

}  // namespace heliodex
