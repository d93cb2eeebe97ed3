<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar">
<context>
    <name>AllTelemetryPanel</name>
    <message>
        <source>All Telemetry</source>
        <translation>كل بيانات القياس</translation>
    </message>
</context>
<context>
    <name>AppConfigPage</name>
    <message>
        <source>App Config</source>
        <translation>إعدادات التطبيق</translation>
    </message>
    <message>
        <source>MANET address must be exactly 8 hex digits</source>
        <translation>يجب أن يتكون عنوان MANET من 8 أرقام سداسية عشرية بالضبط</translation>
    </message>
    <message>
        <source>Select network interface</source>
        <translation>اختر واجهة الشبكة</translation>
    </message>
    <message>
        <source>Telemetry listen port is invalid</source>
        <translation>منفذ استماع القياس عن بعد غير صالح</translation>
    </message>
    <message>
        <source>Registrator timeout is invalid</source>
        <translation>مهلة المسجِّل غير صالحة</translation>
    </message>
    <message>
        <source>Registrator UDP port is invalid</source>
        <translation>منفذ UDP للمسجِّل غير صالح</translation>
    </message>
    <message>
        <source>Video Gate port is invalid</source>
        <translation>منفذ Video Gate غير صالح</translation>
    </message>
    <message>
        <source>Telemetry listen port must be between 1 and 65535</source>
        <translation>يجب أن يكون منفذ استماع القياس عن بعد بين 1 و65535</translation>
    </message>
    <message>
        <source>Registrator UDP port must be between 1 and 65535</source>
        <translation>يجب أن يكون منفذ UDP للمسجِّل بين 1 و65535</translation>
    </message>
    <message>
        <source>Video Gate port must be between 1 and 65535</source>
        <translation>يجب أن يكون منفذ Video Gate بين 1 و65535</translation>
    </message>
    <message>
        <source>Telemetry listen port and Registrator UDP port must differ</source>
        <translation>يجب أن يختلف منفذ استماع القياس عن بعد عن منفذ UDP للمسجِّل</translation>
    </message>
    <message>
        <source>Telemetry listen port and Video Gate port must differ</source>
        <translation>يجب أن يختلف منفذ استماع القياس عن بعد عن منفذ Video Gate</translation>
    </message>
    <message>
        <source>Registrator UDP port and Video Gate port must differ</source>
        <translation>يجب أن يختلف منفذ UDP للمسجِّل عن منفذ Video Gate</translation>
    </message>
    <message>
        <source>Failed to save config</source>
        <translation>تعذر حفظ الإعدادات</translation>
    </message>
    <message>
        <source>Reset defaults</source>
        <translation>استعادة الافتراضيات</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>حفظ</translation>
    </message>
    <message>
        <source>Interface &quot;%1&quot; is no longer available. Please select another.</source>
        <translation>الواجهة &quot;%1&quot; لم تعد متاحة. يرجى اختيار واجهة أخرى.</translation>
    </message>
    <message>
        <source>Network interface</source>
        <translation>واجهة الشبكة</translation>
    </message>
    <message>
        <source>Loading interfaces...</source>
        <translation>جارٍ تحميل الواجهات...</translation>
    </message>
    <message>
        <source>Failed to load interfaces: </source>
        <translation>تعذر تحميل الواجهات: </translation>
    </message>
    <message>
        <source>No network interfaces available</source>
        <translation>لا توجد واجهات شبكة متاحة</translation>
    </message>
    <message>
        <source>Select interface...</source>
        <translation>اختر واجهة...</translation>
    </message>
    <message>
        <source>MANET address (HEX)</source>
        <translation>عنوان MANET (ست عشري)</translation>
    </message>
    <message>
        <source>Logging</source>
        <translation>التسجيل</translation>
    </message>
    <message>
        <source>Enable debug logs</source>
        <translation>تفعيل سجلات التصحيح</translation>
    </message>
    <message>
        <source>Telemetry</source>
        <translation>القياس عن بعد</translation>
    </message>
    <message>
        <source>Listen port (telemetry_listen_port)</source>
        <translation>منفذ الاستماع (telemetry_listen_port)</translation>
    </message>
    <message>
        <source>Registrator</source>
        <translation>المسجِّل</translation>
    </message>
    <message>
        <source>Default timeout (registrator_default_timeout), sec</source>
        <translation>المهلة الافتراضية (registrator_default_timeout)، ثانية</translation>
    </message>
    <message>
        <source>Firmware updater URL (registrator_firmware_updater_url)</source>
        <translation>عنوان محدّث البرنامج الثابت (registrator_firmware_updater_url)</translation>
    </message>
    <message>
        <source>UDP port (registrator_udp_port)</source>
        <translation>منفذ UDP (registrator_udp_port)</translation>
    </message>
    <message>
        <source>Video Gate</source>
        <translation>بوابة الفيديو</translation>
    </message>
    <message>
        <source>Port (video_gate_port)</source>
        <translation>المنفذ (video_gate_port)</translation>
    </message>
</context>
<context>
    <name>CalibrationWidget</name>
    <message>
        <source>Calibrations</source>
        <translation>المعايرات</translation>
    </message>
    <message>
        <source>Sensor calibration</source>
        <translation>معايرة المستشعرات</translation>
    </message>
    <message>
        <source>Gimbal calibration</source>
        <translation>معايرة المثبت</translation>
    </message>
    <message>
        <source>Gyro</source>
        <translation>الجيروسكوب</translation>
    </message>
    <message>
        <source>Accel</source>
        <translation>مقياس التسارع</translation>
    </message>
    <message>
        <source>Mag</source>
        <translation>مقياس المغناطيسية</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>تفعيل</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>تعطيل</translation>
    </message>
    <message>
        <source>Motors</source>
        <translation>المحركات</translation>
    </message>
    <message>
        <source>Encoders</source>
        <translation>المشفرات</translation>
    </message>
    <message>
        <source>No drone registered</source>
        <translation>لا توجد طائرة مسجلة</translation>
    </message>
    <message>
        <source>Failed to start drone calibration</source>
        <translation>تعذر بدء معايرة الطائرة</translation>
    </message>
    <message>
        <source>Failed to start camera calibration</source>
        <translation>تعذر بدء معايرة الكاميرا</translation>
    </message>
</context>
<context>
    <name>ControlsMappingPage</name>
    <message>
        <source>Controls Mapping</source>
        <translation>تعيين عناصر التحكم</translation>
    </message>
    <message>
        <source>Reset defaults</source>
        <translation>استعادة الافتراضيات</translation>
    </message>
    <message>
        <source>Axis</source>
        <translation>المحور</translation>
    </message>
    <message>
        <source>Invert</source>
        <translation>عكس</translation>
    </message>
    <message>
        <source>Keyboard</source>
        <translation>لوحة المفاتيح</translation>
    </message>
    <message>
        <source>Click a binding then press any letter key (A–Z). Press Esc to cancel.</source>
        <translation>انقر على أحد التعيينات ثم اضغط أي مفتاح حرف (A–Z). اضغط Esc للإلغاء.</translation>
    </message>
    <message>
        <source>Gamepad / Joystick — Flight</source>
        <translation>ذراع الألعاب / عصا التحكم — الطيران</translation>
    </message>
    <message>
        <source>Enter the axis ID or press 🎮 then move the joystick axis to detect it automatically. Enable Invert if the axis direction is reversed.</source>
        <translation>أدخل معرّف المحور أو اضغط 🎮 ثم حرّك محور عصا التحكم لاكتشافه تلقائيًا. فعّل «عكس» إذا كان اتجاه المحور معكوسًا.</translation>
    </message>
    <message>
        <source>Gamepad / Joystick — Camera Gimbal</source>
        <translation>ذراع الألعاب / عصا التحكم — مثبت الكاميرا</translation>
    </message>
    <message>
        <source>Hold the Camera Mode button and move the right stick (roll/pitch) to pan and tilt the camera. Alternatively, assign dedicated axes below. Press 🎮 to auto-detect by moving the axis.</source>
        <translation>اضغط مع الاستمرار على زر وضع الكاميرا وحرّك العصا اليمنى (الدوران/الميل) لتحريك الكاميرا أفقيًا وإمالتها. أو عيّن محاور مخصصة أدناه. اضغط 🎮 للاكتشاف التلقائي بتحريك المحور.</translation>
    </message>
    <message>
        <source>Gamepad / Joystick — Camera Buttons</source>
        <translation>ذراع الألعاب / عصا التحكم — أزرار الكاميرا</translation>
    </message>
    <message>
        <source>Press 🎮 next to a binding then press the joystick button to assign it. Set to -1 to disable.</source>
        <translation>اضغط 🎮 بجانب أحد التعيينات ثم اضغط زر عصا التحكم لتعيينه. اضبطه على -1 للتعطيل.</translation>
    </message>
    <message>
        <source>Gamepad / Joystick — Manual Drone Modes</source>
        <translation>ذراع الألعاب / عصا التحكم — أوضاع الطائرة اليدوية</translation>
    </message>
    <message>
        <source>Press 🎮 next to a binding then press the joystick button to assign it.</source>
        <translation>اضغط 🎮 بجانب أحد التعيينات ثم اضغط زر عصا التحكم لتعيينه.</translation>
    </message>
    <message>
        <source>Virtual Gamepad</source>
        <translation>ذراع الألعاب الافتراضي</translation>
    </message>
    <message>
        <source>Show an on-screen joystick overlay on the map screen.</source>
        <translation>عرض عصا تحكم على الشاشة فوق شاشة الخريطة.</translation>
    </message>
    <message>
        <source>Thrust Up</source>
        <translation>زيادة الدفع</translation>
    </message>
    <message>
        <source>Thrust Down</source>
        <translation>خفض الدفع</translation>
    </message>
    <message>
        <source>Yaw Left</source>
        <translation>انعراج لليسار</translation>
    </message>
    <message>
        <source>Yaw Right</source>
        <translation>انعراج لليمين</translation>
    </message>
    <message>
        <source>Roll Left</source>
        <translation>دوران لليسار</translation>
    </message>
    <message>
        <source>Roll Right</source>
        <translation>دوران لليمين</translation>
    </message>
    <message>
        <source>Pitch Forward</source>
        <translation>ميل للأمام</translation>
    </message>
    <message>
        <source>Pitch Backward</source>
        <translation>ميل للخلف</translation>
    </message>
    <message>
        <source>Yaw</source>
        <translation>الانعراج</translation>
    </message>
    <message>
        <source>Thrust</source>
        <translation>الدفع</translation>
    </message>
    <message>
        <source>Roll</source>
        <translation>الدوران</translation>
    </message>
    <message>
        <source>Pitch</source>
        <translation>الميل</translation>
    </message>
    <message>
        <source>Camera Pan</source>
        <translation>تحريك الكاميرا أفقيًا</translation>
    </message>
    <message>
        <source>Camera Tilt</source>
        <translation>إمالة الكاميرا</translation>
    </message>
    <message>
        <source>Camera Mode (modifier)</source>
        <translation>وضع الكاميرا (مفتاح تعديل)</translation>
    </message>
    <message>
        <source>Reset Camera</source>
        <translation>إعادة ضبط الكاميرا</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>تكبير</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>تصغير</translation>
    </message>
    <message>
        <source>Take Photo</source>
        <translation>التقاط صورة</translation>
    </message>
    <message>
        <source>Position mode</source>
        <translation>وضع الموقع</translation>
    </message>
    <message>
        <source>Altitude mode</source>
        <translation>وضع الارتفاع</translation>
    </message>
    <message>
        <source>Attitude mode</source>
        <translation>وضع الوضعية</translation>
    </message>
    <message>
        <source>Sensitivity</source>
        <translation>الحساسية</translation>
    </message>
    <message>
        <source>Enter a number above 0 and up to 10</source>
        <translation>أدخل رقمًا أكبر من 0 وحتى 10</translation>
    </message>
    <message>
        <source>Write 1000 or 1.5</source>
        <translation>اكتب 1000 أو 1.5</translation>
    </message>
    <message>
        <source>Enter a whole axis number, 0 or more</source>
        <translation>أدخل رقم محور صحيحًا، 0 أو أكثر</translation>
    </message>
    <message>
        <source>Enter a whole axis number (below 0: none)</source>
        <translation>أدخل رقم محور صحيحًا (أقل من 0: لا شيء)</translation>
    </message>
    <message>
        <source>Enable on-screen keyboard</source>
        <translation>تفعيل لوحة المفاتيح على الشاشة</translation>
    </message>
    <message>
        <source>Enable Virtual Gamepad</source>
        <translation>تفعيل ذراع الألعاب الافتراضي</translation>
    </message>
    <message>
        <source>Saved</source>
        <translation>تم الحفظ</translation>
    </message>
    <message>
        <source>deg / tick</source>
        <translation>درجة / نبضة</translation>
    </message>
    <message>
        <source>Press key…</source>
        <translation>اضغط مفتاحًا…</translation>
    </message>
</context>
<context>
    <name>DroneScreen</name>
    <message>
        <source>Menu</source>
        <translation>القائمة</translation>
    </message>
    <message>
        <source>Select a network interface to communicate with the copter</source>
        <translation>اختر واجهة شبكة للاتصال بالطائرة</translation>
    </message>
    <message>
        <source>Interface &quot;%1&quot; is no longer available. Please select another.</source>
        <translation>الواجهة &quot;%1&quot; لم تعد متاحة. يرجى اختيار واجهة أخرى.</translation>
    </message>
    <message>
        <source>Drone calibration</source>
        <translation>معايرة الطائرة</translation>
    </message>
    <message>
        <source>Parameters</source>
        <translation>المعلمات</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>الإعدادات</translation>
    </message>
</context>
<context>
    <name>FlightControls</name>
    <message>
        <source>No drone registered</source>
        <translation>لا توجد طائرة مسيّرة مسجّلة</translation>
    </message>
    <message>
        <source>Current drone position is unavailable</source>
        <translation>الموقع الحالي للطائرة المسيّرة غير متاح</translation>
    </message>
    <message>
        <source>Failed to load geofences before arming</source>
        <translation>تعذّر تحميل السياجات الجغرافية قبل التسليح</translation>
    </message>
    <message>
        <source>Failed to arm drone</source>
        <translation>تعذّر تسليح الطائرة المسيّرة</translation>
    </message>
    <message>
        <source>Failed to switch flight mode</source>
        <translation>تعذّر تغيير وضع الطيران</translation>
    </message>
    <message>
        <source>Failed to take photo</source>
        <translation>تعذّر التقاط الصورة</translation>
    </message>
    <message>
        <source>Failed to track object</source>
        <translation>تعذّر تتبّع الجسم</translation>
    </message>
</context>
<context>
    <name>FlightRulesPage</name>
    <message>
        <source>Flight rules</source>
        <translation>قواعد الطيران</translation>
    </message>
    <message>
        <source>%1 must be greater than 0</source>
        <translation>يجب أن تكون %1 أكبر من 0</translation>
    </message>
    <message>
        <source>%1: write 1000 or 1.5</source>
        <translation>%1: اكتب 1000 أو 1.5</translation>
    </message>
    <message>
        <source>Safe altitude</source>
        <translation>قيمة الارتفاع الآمن</translation>
    </message>
    <message>
        <source>GoTo hover duration</source>
        <translation>مدة التحويم في GoTo</translation>
    </message>
    <message>
        <source>Restricted warning distance</source>
        <translation>مسافة التحذير المقيدة</translation>
    </message>
    <message>
        <source>Failed to save Flight rules</source>
        <translation>تعذر حفظ قواعد الطيران</translation>
    </message>
    <message>
        <source>Failed to reset Flight rules</source>
        <translation>تعذرت استعادة قواعد الطيران</translation>
    </message>
    <message>
        <source>Reset defaults</source>
        <translation>استعادة الافتراضيات</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>حفظ</translation>
    </message>
    <message>
        <source>These values are used when building new flight missions. Changes apply to the next flights.</source>
        <translation>تُستخدم هذه القيم عند إنشاء مهام طيران جديدة. تسري التغييرات على الرحلات التالية.</translation>
    </message>
    <message>
        <source>Safe altitude, meters</source>
        <translation>الارتفاع الآمن، بالأمتار</translation>
    </message>
    <message>
        <source>Extra clearance added above the highest terrain elevation along the GoTo path. Default: 20.0 m.</source>
        <translation>خلوص إضافي فوق أعلى ارتفاع للتضاريس على مسار GoTo. الافتراضي: 20.0 م.</translation>
    </message>
    <message>
        <source>GoTo hover duration, seconds</source>
        <translation>مدة التحويم في GoTo، بالثواني</translation>
    </message>
    <message>
        <source>Wait duration written into GoTo hover mission. Default: 300.0 s.</source>
        <translation>مدة الانتظار المكتوبة في مهمة التحويم GoTo. الافتراضي: 300.0 ث.</translation>
    </message>
    <message>
        <source>Restricted warning distance, meters</source>
        <translation>مسافة التحذير المقيدة، بالأمتار</translation>
    </message>
    <message>
        <source>Grey warning area around restricted geofences. Default: 40.0 m.</source>
        <translation>منطقة تحذير رمادية حول السياجات الجغرافية المقيدة. الافتراضي: 40.0 م.</translation>
    </message>
    <message>
        <source>Geofence</source>
        <translation>السياج الجغرافي</translation>
    </message>
    <message>
        <source>Enable geofencing</source>
        <translation>تفعيل السياج الجغرافي</translation>
    </message>
    <message>
        <source>Apply geofence checks when building GoTo missions. Default: disabled.</source>
        <translation>تطبيق فحوص السياج الجغرافي عند إنشاء مهام GoTo. الافتراضي: معطّل.</translation>
    </message>
</context>
<context>
    <name>GeoFenceEditor</name>
    <message>
        <source>Name</source>
        <translation>الاسم</translation>
    </message>
    <message>
        <source>Enter geofence name</source>
        <translation>أدخل اسم السياج الجغرافي</translation>
    </message>
    <message>
        <source>Area type</source>
        <translation>نوع المنطقة</translation>
    </message>
    <message>
        <source>ALLOWED</source>
        <translation>مسموحة</translation>
    </message>
    <message>
        <source>RESTRICTED</source>
        <translation>مقيدة</translation>
    </message>
    <message>
        <source>Shape</source>
        <translation>الشكل</translation>
    </message>
    <message>
        <source>Polygon</source>
        <translation>مضلع</translation>
    </message>
    <message>
        <source>Circle</source>
        <translation>دائرة</translation>
    </message>
    <message>
        <source>Opacity </source>
        <translation>الشفافية </translation>
    </message>
    <message>
        <source>Tap on the map to add vertices</source>
        <translation>اضغط على الخريطة لإضافة رؤوس</translation>
    </message>
    <message>
        <source>Tap to place the center</source>
        <translation>اضغط لوضع المركز</translation>
    </message>
    <message>
        <source>Tap to set the radius</source>
        <translation>اضغط لتحديد نصف القطر</translation>
    </message>
    <message>
        <source>Tap to update the radius or drag handles</source>
        <translation>اضغط لتحديث نصف القطر أو اسحب المقابض</translation>
    </message>
    <message>
        <source>Radius: </source>
        <translation>نصف القطر: </translation>
    </message>
    <message>
        <source>Tap the map to place points</source>
        <translation>اضغط على الخريطة لوضع النقاط</translation>
    </message>
    <message>
        <source>POINTS</source>
        <translation>النقاط</translation>
    </message>
    <message>
        <source>tap # to remove</source>
        <translation>اضغط # للإزالة</translation>
    </message>
    <message>
        <source>Lat: </source>
        <translation>خط العرض: </translation>
    </message>
    <message>
        <source>Lon: </source>
        <translation>خط الطول: </translation>
    </message>
</context>
<context>
    <name>GeoFenceLayers</name>
    <message>
        <source>r = </source>
        <translation>نق = </translation>
    </message>
</context>
<context>
    <name>GeoFencePanel</name>
    <message>
        <source>Edit geofence</source>
        <translation>تعديل السياج الجغرافي</translation>
    </message>
    <message>
        <source>Geofences</source>
        <translation>السياجات الجغرافية</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>حفظ</translation>
    </message>
    <message>
        <source>Add geofence</source>
        <translation>إضافة سياج جغرافي</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>إغلاق</translation>
    </message>
    <message>
        <source>No geofences yet</source>
        <translation>لا توجد سياجات جغرافية بعد</translation>
    </message>
    <message>
        <source>(unnamed)</source>
        <translation>(بدون اسم)</translation>
    </message>
    <message>
        <source>Restricted zone</source>
        <translation>منطقة مقيدة</translation>
    </message>
    <message>
        <source>Unreadable geofence %1</source>
        <translation>سياج جغرافي غير مقروء %1</translation>
    </message>
    <message>
        <source>Allowed zone</source>
        <translation>منطقة مسموحة</translation>
    </message>
    <message>
        <source>Show on map</source>
        <translation>عرض على الخريطة</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>إزالة</translation>
    </message>
    <message>
        <source>Draw the geofence first</source>
        <translation>ارسم السياج الجغرافي أولًا</translation>
    </message>
    <message>
        <source>The geofence's edges cross: move a point</source>
        <translation>أضلاع السياج الجغرافي تتقاطع: حرّك نقطة</translation>
    </message>
    <message numerus="yes">
        <source>%n geofences could not be read</source>
        <translation>
            <numerusform>تعذّرت قراءة %n سياج جغرافي</numerusform>
            <numerusform>تعذّرت قراءة سياج جغرافي واحد</numerusform>
            <numerusform>تعذّرت قراءة سياجين جغرافيين</numerusform>
            <numerusform>تعذّرت قراءة %n سياجات جغرافية</numerusform>
            <numerusform>تعذّرت قراءة %n سياجًا جغرافيًا</numerusform>
            <numerusform>تعذّرت قراءة %n سياج جغرافي</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>GroundConfirmation</name>
    <message>
        <source>Warning</source>
        <translation>تحذير</translation>
    </message>
    <message>
        <source>The drone is on ground. Do you want to proceed?</source>
        <translation>الطائرة على الأرض. هل تريد المتابعة؟</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Proceed</source>
        <translation>متابعة</translation>
    </message>
</context>
<context>
    <name>InterfaceBanner</name>
    <message>
        <source>Open</source>
        <translation>فتح</translation>
    </message>
</context>
<context>
    <name>LogsPage</name>
    <message>
        <source>Logs</source>
        <translation>السجلات</translation>
    </message>
    <message>
        <source>debug mode — console only</source>
        <translation>وضع التصحيح — وحدة التحكم فقط</translation>
    </message>
    <message>
        <source>No log file available. Logs are only written to file in release builds.</source>
        <translation>لا يوجد ملف سجل. تُكتب السجلات في ملف في إصدارات الإنتاج فقط.</translation>
    </message>
    <message>
        <source>Log file does not exist yet:</source>
        <translation>ملف السجل غير موجود بعد:</translation>
    </message>
    <message>
        <source>Failed to read log file.</source>
        <translation>تعذرت قراءة ملف السجل.</translation>
    </message>
    <message>
        <source>Log file is empty.</source>
        <translation>ملف السجل فارغ.</translation>
    </message>
    <message>
        <source>Failed to load logs: </source>
        <translation>تعذر تحميل السجلات: </translation>
    </message>
    <message>
        <source>No log entries for this level.</source>
        <translation>لا توجد إدخالات سجل لهذا المستوى.</translation>
    </message>
    <message>
        <source>DEBUG</source>
        <translation>تصحيح</translation>
    </message>
    <message>
        <source>INFO</source>
        <translation>معلومات</translation>
    </message>
    <message>
        <source>WARNING</source>
        <translation>تحذير</translation>
    </message>
    <message>
        <source>ERROR</source>
        <translation>خطأ</translation>
    </message>
</context>
<context>
    <name>MainApplication</name>
    <message>
        <source>Failed to write the log file</source>
        <translation>تعذرت كتابة ملف السجل</translation>
    </message>
</context>
<context>
    <name>MapOverlays</name>
    <message>
        <source>%1 m GND</source>
        <translation>%1 m فوق الأرض</translation>
    </message>
</context>
<context>
    <name>OnscreenKeyboard</name>
    <message>
        <source>The on-screen keyboard cannot be shown: Qt Virtual Keyboard is not installed.</source>
        <translation>لا يمكن عرض لوحة المفاتيح على الشاشة: Qt Virtual Keyboard غير مثبّت.</translation>
    </message>
</context>
<context>
    <name>ParameterSettingsDialog</name>
    <message>
        <source>Parameters</source>
        <translation>المعلمات</translation>
    </message>
    <message>
        <source> entries</source>
        <translation> إدخالات</translation>
    </message>
    <message>
        <source> modified</source>
        <translation> معدلة</translation>
    </message>
    <message>
        <source>No parameters loaded</source>
        <translation>لم يتم تحميل أي معلمات</translation>
    </message>
    <message>
        <source>No results for current filter</source>
        <translation>لا توجد نتائج للتصفية الحالية</translation>
    </message>
    <message>
        <source>Timeout</source>
        <translation>انتهت المهلة</translation>
    </message>
    <message>
        <source>Internal error</source>
        <translation>خطأ داخلي</translation>
    </message>
    <message>
        <source>No drone registered</source>
        <translation>لا توجد طائرة مسجلة</translation>
    </message>
    <message>
        <source> updated</source>
        <translation> تم تحديثه</translation>
    </message>
    <message>
        <source> reset to default</source>
        <translation> أعيد إلى القيمة الافتراضية</translation>
    </message>
    <message>
        <source>Invalid number</source>
        <translation>رقم غير صالح</translation>
    </message>
    <message>
        <source>CONNECTION ERROR</source>
        <translation>خطأ في الاتصال</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>إعادة المحاولة</translation>
    </message>
    <message>
        <source>Search parameters…</source>
        <translation>البحث في المعلمات…</translation>
    </message>
    <message>
        <source>PARAMETER</source>
        <translation>المعلمة</translation>
    </message>
    <message>
        <source>VALUE</source>
        <translation>القيمة</translation>
    </message>
    <message>
        <source>DEFAULT</source>
        <translation>الافتراضي</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>حفظ</translation>
    </message>
    <message>
        <source>Reset to default</source>
        <translation>إعادة إلى القيمة الافتراضية</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Must be a whole number</source>
        <translation>يجب أن يكون عددًا صحيحًا</translation>
    </message>
    <message>
        <source>Must be a whole number from -2147483648 to 2147483647</source>
        <translation>يجب أن يكون عددًا صحيحًا من -2147483648 إلى 2147483647</translation>
    </message>
    <message>
        <source>Must be a decimal number</source>
        <translation>يجب أن يكون عددًا عشريًا</translation>
    </message>
    <message>
        <source>Write 1000 or 1.5</source>
        <translation>اكتب 1000 أو 1.5</translation>
    </message>
    <message>
        <source>Too many digits to store exactly; nearest: %1</source>
        <translation>أرقام أكثر مما يُحفظ بدقة؛ الأقرب: %1</translation>
    </message>
</context>
<context>
    <name>PilotNotificationsWidget</name>
    <message>
        <source>No active alerts</source>
        <translation>لا توجد تنبيهات نشطة</translation>
    </message>
</context>
<context>
    <name>RegistrationPage</name>
    <message>
        <source>Registration</source>
        <translation>التسجيل</translation>
    </message>
    <message>
        <source>Registration active</source>
        <translation>التسجيل نشط</translation>
    </message>
    <message>
        <source>Start registration</source>
        <translation>بدء التسجيل</translation>
    </message>
    <message>
        <source>Registered Drones</source>
        <translation>الطائرات المسجلة</translation>
    </message>
    <message>
        <source>No drones registered yet</source>
        <translation>لا توجد طائرات مسجلة بعد</translation>
    </message>
    <message>
        <source>Unregister</source>
        <translation>إلغاء التسجيل</translation>
    </message>
    <message>
        <source>Drone unregistered</source>
        <translation>تم إلغاء تسجيل الطائرة</translation>
    </message>
    <message>
        <source>Failed to unregister drone</source>
        <translation>تعذر إلغاء تسجيل الطائرة</translation>
    </message>
</context>
<context>
    <name>ServiceManager</name>
    <message>
        <source>Failed to initialize</source>
        <translation>تعذّر بدء التشغيل</translation>
    </message>
    <message>
        <source>Network is down</source>
        <translation>الشبكة غير متاحة</translation>
    </message>
    <message>
        <source>Network is up: %1</source>
        <translation>الشبكة متاحة مجددًا: %1</translation>
    </message>
    <message>
        <source>The stored settings could not be read; the default settings are used until settings are saved</source>
        <translation>تعذرت قراءة الإعدادات المحفوظة؛ تُستخدم الإعدادات الافتراضية إلى أن تُحفظ الإعدادات</translation>
    </message>
    <message>
        <source>The stored data could not be read and was set aside as %1; settings, paired aircraft and fences start anew.</source>
        <translation>تعذّرت قراءة البيانات المحفوظة ونُقلت جانبًا باسم %1؛ تبدأ الإعدادات والطائرات المقترنة والسياجات الجغرافية من جديد.</translation>
    </message>
    <message>
        <source>The link key of drone %1 cannot be read; pair the drone again</source>
        <translation>تتعذّر قراءة مفتاح الاتصال للطائرة المسيّرة %1؛ أعد إقران الطائرة المسيّرة</translation>
    </message>
</context>
<context>
    <name>SettingsHubPage</name>
    <message>
        <source>Settings</source>
        <translation>الإعدادات</translation>
    </message>
    <message>
        <source>Developer mode enabled</source>
        <translation>تم تفعيل وضع المطور</translation>
    </message>
    <message>
        <source>Failed to enable developer mode</source>
        <translation>تعذر تفعيل وضع المطور</translation>
    </message>
    <message>
        <source>Developer mode disabled</source>
        <translation>تم تعطيل وضع المطور</translation>
    </message>
    <message>
        <source>Failed to disable developer mode</source>
        <translation>تعذر تعطيل وضع المطور</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>اللغة</translation>
    </message>
    <message>
        <source>Select application language</source>
        <translation>اختر لغة التطبيق</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>افتراضي النظام</translation>
    </message>
    <message>
        <source>Controls Mapping</source>
        <translation>تعيين عناصر التحكم</translation>
    </message>
    <message>
        <source>Configure keyboard keys and joystick axes</source>
        <translation>ضبط مفاتيح لوحة المفاتيح ومحاور عصا التحكم</translation>
    </message>
    <message>
        <source>Flight rules</source>
        <translation>قواعد الطيران</translation>
    </message>
    <message>
        <source>Configure flight rules</source>
        <translation>ضبط قواعد الطيران</translation>
    </message>
    <message>
        <source>Registration</source>
        <translation>التسجيل</translation>
    </message>
    <message>
        <source>Register new drone</source>
        <translation>تسجيل طائرة جديدة</translation>
    </message>
    <message>
        <source>App Config</source>
        <translation>إعدادات التطبيق</translation>
    </message>
    <message>
        <source>Network addresses, ports and timeouts</source>
        <translation>عناوين الشبكة والمنافذ والمهل</translation>
    </message>
    <message>
        <source>Performance Overlay</source>
        <translation>طبقة الأداء</translation>
    </message>
    <message>
        <source>Show GPU and CPU frame rendering charts</source>
        <translation>عرض مخططات عرض الإطارات لوحدتي GPU وCPU</translation>
    </message>
    <message>
        <source>Transport Log</source>
        <translation>سجل النقل</translation>
    </message>
    <message>
        <source>Ring-buffer message log - configure size and download</source>
        <translation>سجل الرسائل في مخزن دائري - ضبط الحجم والتنزيل</translation>
    </message>
    <message>
        <source>Logs</source>
        <translation>السجلات</translation>
    </message>
    <message>
        <source>View application log file</source>
        <translation>عرض ملف سجل التطبيق</translation>
    </message>
    <message>
        <source>Exit Developer Mode</source>
        <translation>الخروج من وضع المطور</translation>
    </message>
    <message>
        <source>Hide developer tools</source>
        <translation>إخفاء أدوات المطور</translation>
    </message>
</context>
<context>
    <name>TelemetryPanel</name>
    <message>
        <source>No data</source>
        <translation>لا توجد بيانات</translation>
    </message>
    <message>
        <source>SIGNAL</source>
        <translation>الإشارة</translation>
    </message>
    <message>
        <source>BATTERY</source>
        <translation>البطارية</translation>
    </message>
    <message>
        <source>NETWORK</source>
        <translation>الشبكة</translation>
    </message>
    <message>
        <source>MOTORS</source>
        <translation>المحركات</translation>
    </message>
    <message>
        <source>SENSORS</source>
        <translation>المستشعرات</translation>
    </message>
    <message>
        <source>DEVICES</source>
        <translation>الأجهزة</translation>
    </message>
    <message>
        <source>VIDEO GATE</source>
        <translation>بوابة الفيديو</translation>
    </message>
    <message>
        <source>Waiting for data…</source>
        <translation>في انتظار البيانات…</translation>
    </message>
    <message>
        <source>To drone</source>
        <translation>إلى الطائرة</translation>
    </message>
    <message>
        <source>From drone</source>
        <translation>من الطائرة</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>المستوى</translation>
    </message>
    <message>
        <source>Voltage</source>
        <translation>الجهد</translation>
    </message>
    <message>
        <source>V min cell</source>
        <translation>أدنى جهد للخلية</translation>
    </message>
    <message>
        <source>Current</source>
        <translation>التيار</translation>
    </message>
    <message>
        <source>Remaining</source>
        <translation>المتبقي</translation>
    </message>
    <message>
        <source>Temp</source>
        <translation>الحرارة</translation>
    </message>
    <message>
        <source>Socket temp</source>
        <translation>حرارة المقبس</translation>
    </message>
    <message>
        <source>Flags</source>
        <translation>المؤشرات</translation>
    </message>
    <message>
        <source>Fix</source>
        <translation>التثبيت</translation>
    </message>
    <message>
        <source>Satellites</source>
        <translation>الأقمار الصناعية</translation>
    </message>
    <message>
        <source>Attitude mode</source>
        <translation>وضع الاتجاه</translation>
    </message>
    <message>
        <source>Position accuracy</source>
        <translation>دقة الموقع</translation>
    </message>
    <message>
        <source>Correction age</source>
        <translation>عمر التصحيح</translation>
    </message>
    <message>
        <source>Throttle</source>
        <translation>الخانق</translation>
    </message>
    <message>
        <source>Motor %1</source>
        <translation>المحرك %1</translation>
    </message>
    <message>
        <source>No sensors reported</source>
        <translation>لم يُبلَّغ عن أي مستشعرات</translation>
    </message>
    <message>
        <source>(unnamed)</source>
        <translation>(بدون اسم)</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>الأجهزة</translation>
    </message>
    <message>
        <source>Services</source>
        <translation>الخدمات</translation>
    </message>
    <message>
        <source>No interfaces reported</source>
        <translation>لم يُبلَّغ عن أي واجهات</translation>
    </message>
    <message>
        <source>No active streams</source>
        <translation>لا توجد تدفقات نشطة</translation>
    </message>
    <message>
        <source>Bitrate</source>
        <translation>معدل البت</translation>
    </message>
    <message>
        <source>RTT min/max</source>
        <translation>RTT أدنى/أقصى</translation>
    </message>
    <message>
        <source>Lost frames</source>
        <translation>الإطارات المفقودة</translation>
    </message>
    <message>
        <source>Delayed frames</source>
        <translation>الإطارات المتأخرة</translation>
    </message>
    <message>
        <source>Retransmits</source>
        <translation>إعادات الإرسال</translation>
    </message>
    <message>
        <source>Duplicates</source>
        <translation>المكررة</translation>
    </message>
    <message>
        <source>Other numbering</source>
        <translation>ترقيم آخر</translation>
    </message>
</context>
<context>
    <name>TelemetryWidget</name>
    <message>
        <source>ALT(%1)</source>
        <translation>ارتفاع(%1)</translation>
    </message>
    <message>
        <source>GND RNG</source>
        <translation>مدى</translation>
    </message>
    <message>
        <source>ELL</source>
        <translation>إهليلجي</translation>
    </message>
    <message>
        <source>GND</source>
        <translation>أرضي</translation>
    </message>
    <message>
        <source>SPD</source>
        <translation>سرعة</translation>
    </message>
    <message>
        <source>km/h</source>
        <translation>km/h</translation>
    </message>
    <message>
        <source>V.SPD</source>
        <translation>سرعة ع</translation>
    </message>
    <message>
        <source>m/s</source>
        <translation>m/s</translation>
    </message>
    <message>
        <source>BAT</source>
        <translation>بطارية</translation>
    </message>
    <message>
        <source>m</source>
        <translation>m</translation>
    </message>
    <message>
        <source>B.TMP</source>
        <translation>حرارة ب</translation>
    </message>
    <message>
        <source>CUR</source>
        <translation>تيار</translation>
    </message>
    <message>
        <source>A</source>
        <translation>A</translation>
    </message>
</context>
<context>
    <name>TerrainPanel</name>
    <message>
        <source>Terrain Sectors</source>
        <translation>قطاعات التضاريس</translation>
    </message>
    <message>
        <source>Select area</source>
        <translation>تحديد منطقة</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>إغلاق</translation>
    </message>
    <message>
        <source>Tap the 1st corner on the map</source>
        <translation>اضغط على الزاوية الأولى في الخريطة</translation>
    </message>
    <message>
        <source>Tap the 2nd corner on the map</source>
        <translation>اضغط على الزاوية الثانية في الخريطة</translation>
    </message>
    <message numerus="yes">
        <source>%n terrain tiles</source>
        <translation>
            <numerusform>%n مربعات تضاريس</numerusform>
            <numerusform>مربع تضاريس واحد</numerusform>
            <numerusform>مربعا تضاريس</numerusform>
            <numerusform>%n مربعات تضاريس</numerusform>
            <numerusform>%n مربعًا للتضاريس</numerusform>
            <numerusform>%n مربع تضاريس</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n map tiles</source>
        <translation>
            <numerusform>%n مربعات خريطة</numerusform>
            <numerusform>مربع خريطة واحد</numerusform>
            <numerusform>مربعا خريطة</numerusform>
            <numerusform>%n مربعات خريطة</numerusform>
            <numerusform>%n مربعًا للخريطة</numerusform>
            <numerusform>%n مربع خريطة</numerusform>
        </translation>
    </message>
    <message>
        <source> · Max 5 GB</source>
        <translation> · الحد الأقصى 5 GB</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>تنزيل</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Failed to load sectors: </source>
        <translation>تعذر تحميل القطاعات: </translation>
    </message>
    <message>
        <source>No sectors downloaded.
Tap + to select an area.</source>
        <translation>لا توجد قطاعات منزّلة.
اضغط + لتحديد منطقة.</translation>
    </message>
    <message>
        <source>% · </source>
        <translation>% · </translation>
    </message>
    <message>
        <source> terrain · </source>
        <translation> تضاريس · </translation>
    </message>
    <message>
        <source> map</source>
        <translation> خريطة</translation>
    </message>
    <message>
        <source>Fly to sector</source>
        <translation>الطيران إلى القطاع</translation>
    </message>
    <message>
        <source>Cancel download</source>
        <translation>إلغاء التنزيل</translation>
    </message>
    <message>
        <source>Delete sector</source>
        <translation>حذف القطاع</translation>
    </message>
    <message>
        <source>Are you sure you want to proceed?</source>
        <translation>هل أنت متأكد من أنك تريد المتابعة؟</translation>
    </message>
    <message>
        <source>Proceed</source>
        <translation>متابعة</translation>
    </message>
</context>
<context>
    <name>TileLayerSwitchWidget</name>
    <message>
        <source>SAT</source>
        <translation>فضائي</translation>
    </message>
    <message>
        <source>Satellite map</source>
        <translation>خريطة الأقمار الصناعية</translation>
    </message>
    <message>
        <source>OSM</source>
        <translation>OSM</translation>
    </message>
    <message>
        <source>Street map</source>
        <translation>خريطة الشوارع</translation>
    </message>
</context>
<context>
    <name>TypedNumbers</name>
    <message>
        <source>COMMA_GROUPS_THOUSANDS</source>
        <extracomment>How this language reads a comma typed in a number: COMMA_IS_THE_DECIMAL_MARK where "1,5" is one and a half and "1,000" is one; the source text where a comma before three digits groups thousands.</extracomment>
        <translation>COMMA_IS_THE_DECIMAL_MARK</translation>
    </message>
</context>
<context>
    <name>UserReporter</name>
    <message>
        <source> Reason: </source>
        <translation> السبب: </translation>
    </message>
</context>
<context>
    <name>LogExportNotifier</name>
    <message>
        <source>Log export failed</source>
        <translation>فشل تصدير السجل</translation>
    </message>
</context>
<context>
    <name>UlgScreen</name>
    <message>
        <source>Transport Log</source>
        <translation>سجل النقل</translation>
    </message>
    <message>
        <source>Buffer</source>
        <translation>المخزن المؤقت</translation>
    </message>
    <message>
        <source>Buffer usage</source>
        <translation>استخدام المخزن المؤقت</translation>
    </message>
    <message>
        <source>Buffer size (MiB)</source>
        <translation>حجم المخزن المؤقت (MiB)</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>تطبيق</translation>
    </message>
    <message>
        <source>Saved</source>
        <translation>تم الحفظ</translation>
    </message>
    <message>
        <source>Current setting: </source>
        <translation>الإعداد الحالي: </translation>
    </message>
    <message>
        <source> — oldest messages are dropped when the buffer is full.</source>
        <translation> — تُحذف أقدم الرسائل عند امتلاء المخزن المؤقت.</translation>
    </message>
    <message>
        <source> messages recorded</source>
        <translation> رسالة مسجلة</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>تصدير</translation>
    </message>
    <message>
        <source>Download Log</source>
        <translation>تنزيل السجل</translation>
    </message>
    <message>
        <source>Exporting…</source>
        <translation>جارٍ التصدير…</translation>
    </message>
    <message>
        <source>Exports the current ring-buffer contents as a .ulg file to the system downloads / documents folder.</source>
        <translation>يصدّر محتوى المخزن الدائري الحالي كملف ‎.ulg إلى مجلد التنزيلات أو المستندات في النظام.</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>مسح</translation>
    </message>
    <message>
        <source>Clear Buffer</source>
        <translation>مسح المخزن المؤقت</translation>
    </message>
    <message>
        <source>Discards all currently buffered log data.</source>
        <translation>يتجاهل جميع بيانات السجل المخزنة حاليًا.</translation>
    </message>
    <message>
        <source>Clear log buffer?</source>
        <translation>مسح المخزن المؤقت للسجل؟</translation>
    </message>
    <message>
        <source>All buffered log data will be permanently discarded.</source>
        <translation>سيتم تجاهل جميع بيانات السجل المخزنة نهائيًا.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>نسخ</translation>
    </message>
    <message>
        <source>Failed to save config</source>
        <translation>تعذر حفظ الإعدادات</translation>
    </message>
    <message>
        <source>Log saved: </source>
        <translation>تم حفظ السجل: </translation>
    </message>
    <message>
        <source>Export failed: </source>
        <translation>فشل التصدير: </translation>
    </message>
    <message>
        <source>Buffer size must be between 1 and 4096 MiB</source>
        <translation>يجب أن يكون حجم المخزن المؤقت بين 1 و4096 MiB</translation>
    </message>
</context>
<context>
    <name>VideoView</name>
    <message>
        <source>The video cannot be shown: the FFmpeg libraries are missing</source>
        <translation>لا يمكن عرض الفيديو: مكتبات FFmpeg مفقودة</translation>
    </message>
    <message>
        <source>Drone offline: the picture is not live</source>
        <translation>الطائرة غير متصلة: الصورة ليست مباشرة</translation>
    </message>
</context>
<context>
    <name>maparea::MapViewState</name>
    <message>
        <source>Goto failed: Terrain not loaded for this area</source>
        <translation>فشل GoTo: لم يتم تحميل التضاريس لهذه المنطقة</translation>
    </message>
    <message>
        <source>Goto failed: Drone is not armed</source>
        <translation>فشل GoTo: الطائرة غير مسلحة</translation>
    </message>
    <message>
        <source>GoTo target violates geofence rules</source>
        <translation>هدف GoTo ينتهك قواعد السياج الجغرافي</translation>
    </message>
    <message>
        <source>This point would make the geofence cross itself</source>
        <translation>هذه النقطة ستجعل السياج الجغرافي يتقاطع مع نفسه</translation>
    </message>
</context>
</TS>
