// The functions the module imports from the page (web/page/tonebird-module.js
// supplies them when it instantiates the module); declared here so that the
// linker leaves them as imports.
mergeInto(LibraryManager.library, {
  tonebird_host_callback: function () { return 0; },
  tonebird_canvas_wait: function () {},
});
