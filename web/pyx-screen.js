// pyx-screen.js: the picture. Owns the canvas the engine draws on, its
// scaling (the largest whole factor of square, sharp pixels the window or
// the screen holds; nothing else on the page changes it), full screen, and
// the F12 screenshot offered as a PNG download.
'use strict';
(function (PYX) {
  const canvas = document.getElementById('screen');
  let ctx2d = null, image = null;

  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const k = Math.max(1, Math.floor(Math.min(window.innerWidth * dpr / canvas.width,
                                              window.innerHeight * dpr / canvas.height)));
    canvas.style.width = (canvas.width * k / dpr) + 'px';
    canvas.style.height = (canvas.height * k / dpr) + 'px';
    canvas.dataset.scale = k;
    PYX.emit('layout');
  }
  window.addEventListener('resize', layout);
  window.addEventListener('orientationchange', layout);

  let shots = 0;
  function saveShot() {
    const name = 'shot' + (shots++) + '.png';
    canvas.toBlob((blob) => {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = name;
      a.click();
      setTimeout(() => URL.revokeObjectURL(a.href), 10000);
    }, 'image/png');
  }

  const screen = {
    canvas,
    open(width, height) {
      canvas.width = width;
      canvas.height = height;
      ctx2d = canvas.getContext('2d', { alpha: false });
      image = ctx2d.createImageData(width, height);
      layout();
      canvas.style.display = 'block';
    },
    // Shows one frame of RGBA bytes; false when it does not fit the canvas.
    show(rgba, width, height, shot) {
      if (!image || image.width !== width || image.height !== height) return false;
      image.data.set(rgba);
      ctx2d.putImageData(image, 0, 0);
      if (shot) saveShot();
      return true;
    },
    hide() { canvas.style.display = 'none'; },
    isFullScreen() { return !!document.fullscreenElement; },
    toggleFullScreen() {
      document.body.dataset.fullscreenAsked = Number(document.body.dataset.fullscreenAsked || 0) + 1;
      if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
      else document.documentElement.requestFullscreen().catch(() => {});
    },
  };

  PYX.screen = screen;
})(window.PYX);
