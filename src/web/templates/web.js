// Only what plain HTML cannot do: show the PIN, keep letters out of it, and take a status as soon as it is picked.
document.querySelectorAll('[data-toggles]').forEach(function (button) {
  button.addEventListener('click', function () {
    var field = document.getElementById(button.getAttribute('data-toggles'));
    var shown = field.type === 'password';
    field.type = shown ? 'text' : 'password';
    button.classList.toggle('shown', shown);
    button.setAttribute('aria-label', shown ? 'Pin verbergen' : 'Pin anzeigen');
  });
});
document.querySelectorAll('[data-digits-only]').forEach(function (field) {
  field.addEventListener('input', function () {
    var digits = field.value.replace(/[^0-9]/g, '');
    if (digits !== field.value) field.value = digits;
  });
});
document.querySelectorAll('[data-submits]').forEach(function (select) {
  select.addEventListener('change', function () { select.form.submit(); });
});
// The kiosk: the ticked faults go as one field; the 3×3 pattern is drawn with the mouse or a finger and sent as
// the numbers of the cells it touched; the signature is drawn on a canvas and sent as a PNG.
document.querySelectorAll('form[data-joins]').forEach(function (form) {
  form.addEventListener('submit', function () {
    var ticked = Array.prototype.filter.call(form.querySelectorAll('[data-fault]'), function (box) { return box.checked; });
    form.elements.faults.value = ticked.map(function (box) { return box.value; }).join(',');
  });
});
(function () {
  var grid = document.getElementById('pattern');
  if (!grid) return;
  var code = '', drawing = false;
  function touch(event) {
    var cell = document.elementFromPoint(event.clientX, event.clientY);
    if (!drawing || !cell || !cell.dataset || !cell.dataset.cell || code.indexOf(cell.dataset.cell) >= 0) return;
    code += cell.dataset.cell;
    cell.classList.add('touched');
  }
  grid.addEventListener('pointerdown', function (event) { drawing = true; code = ''; touch(event); event.preventDefault(); });
  grid.addEventListener('pointermove', touch);
  document.addEventListener('pointerup', function () {
    if (!drawing) return;
    drawing = false;
    if (code.length < 2) return;
    var form = document.getElementById('codeForm');
    form.elements.value.value = code;
    form.submit();
  });
})();
(function () {
  var canvas = document.getElementById('signature');
  if (!canvas) return;
  var pen = canvas.getContext('2d'), drawing = false, drawn = false;
  pen.lineWidth = 3; pen.lineCap = 'round'; pen.strokeStyle = '#000';
  function at(event) {
    var box = canvas.getBoundingClientRect();
    return { x: (event.clientX - box.left) * canvas.width / box.width, y: (event.clientY - box.top) * canvas.height / box.height };
  }
  canvas.addEventListener('pointerdown', function (event) { drawing = true; var p = at(event); pen.beginPath(); pen.moveTo(p.x, p.y); event.preventDefault(); });
  canvas.addEventListener('pointermove', function (event) {
    if (!drawing) return;
    var p = at(event); pen.lineTo(p.x, p.y); pen.stroke(); drawn = true;
    // A refused submission's notice asked for this signature: it goes once the customer signs.
    var refused = document.querySelector('.notice-error[data-signature]');
    if (refused) refused.remove();
  });
  document.addEventListener('pointerup', function () { drawing = false; });
  document.getElementById('clearSignature').addEventListener('click', function () { pen.clearRect(0, 0, canvas.width, canvas.height); drawn = false; });
  canvas.closest('form').addEventListener('submit', function () {
    this.elements.signature.value = drawn ? canvas.toDataURL('image/png') : '';
  });
})();
