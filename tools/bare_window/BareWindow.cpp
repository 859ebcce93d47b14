// The least a program can do to show a first frame: SDL, a window with the game's OpenGL
// context, one clear and one swap, then it ends. bench_StartupBench launches it next to the
// game, so that the game's time from launch to its first frame has a reference from the same run.
#include <SDL.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <cstdlib>

int main(int, char**) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_Window* w = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
  if (!w) return 1;
  SDL_GLContext gl = SDL_GL_CreateContext(w);
  if (!gl) return 1;
  SDL_GL_SetSwapInterval(1);
  glClearColor(0.3f, 0.5f, 0.8f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  SDL_GL_SwapWindow(w);
  glFinish();
  // As the game: a launch timed from outside is told when the frame is on screen.
  if (const char* fd = std::getenv("VELMORA_FIRST_FRAME_FD"); fd && *fd) {
    const char one = 1;
    if (write(std::atoi(fd), &one, 1) != 1) return 1;
  }
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(w);
  SDL_Quit();
  return 0;
}
