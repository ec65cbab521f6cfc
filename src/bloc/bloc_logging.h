#pragma once

namespace corvalind {

// Routes the error entries of every bloc into the application log. Called once at start-up.
void installBlocLogging();

} // namespace corvalind
